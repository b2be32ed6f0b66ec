#pragma once

#include <QPointF>
#include <QRectF>
#include <QTextLayout>
#include <cstdint>
#include <memory>
#include <vector>

namespace quillmar {

// One line fragment of a laid-out paragraph. Glyph indexes are relative to the
// paragraph's start and y coordinates to its top, so the fragment stays valid
// when text before the paragraph changes.
struct LineFragment {
    std::int64_t glyphStart = 0;
    std::int64_t glyphLength = 0;
    QRectF rect;
    QRectF usedRect;
    // Nominal glyph positions, relative to rect's origin (y is the baseline):
    // a glyph without a text line sits at the last location at or before it.
    std::vector<std::pair<std::int64_t, QPointF>> locations;
    // The shaped line behind the fragment, when the standard typesetter made it.
    std::shared_ptr<QTextLayout> textLayout;
    int textLine = -1;
    // Paragraph-relative index of the first unit of textLayout's text.
    std::int64_t textStart = 0;
    // Whether the shaped text holds right-to-left characters, and whether it
    // runs right to left as a whole. Only then may a run of glyphs cover
    // several stretches of the line, and geometry takes the visual path.
    bool hasRightToLeftText = false;
    bool rightToLeft = false;

    std::int64_t glyphEnd() const { return glyphStart + glyphLength; }
    double baseline() const {
        return locations.empty() ? rect.height() : locations.front().second.y();
    }
};

// Per-glyph facts of a laid-out paragraph.
enum GlyphFlag : std::uint8_t {
    // Takes no room: hidden text, collapsed lines and cluster tails.
    GlyphIsNull = 1,
    // Not the first unit of its grapheme cluster (second surrogate halves included).
    GlyphIsClusterTail = 2,
    // A paragraph separator or other control character.
    GlyphIsControl = 4,
};

// The layout of one paragraph: its fragments in order and its glyph flags.
// An evicted layout has given its memory back; the paragraph keeps its height
// and is laid out again (to the same result) when it is next looked at.
struct ParagraphLayout {
    std::vector<LineFragment> fragments;
    std::vector<std::uint8_t> glyphFlags;
    bool evicted = false;
};

} // namespace quillmar
