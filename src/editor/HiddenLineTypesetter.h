#pragma once

#include "platform/core/Range.h"
#include "platform/text/ParagraphStyle.h"
#include "platform/text/Typesetter.h"

#include <QFont>
#include <QPointF>
#include <cstdint>
#include <optional>

namespace quillmar {

class HiddenLineTypesetter;

// Decides whether the layout of a long paragraph waits for later (the note
// editor defers paragraphs it has not formatted yet and records them).
class HiddenLineTypesetterDelegate {
public:
    virtual ~HiddenLineTypesetterDelegate() = default;
    virtual bool typesetterShouldDeferLayoutOfParagraph(HiddenLineTypesetter& typesetter,
                                                        Range paragraph) = 0;
};

// The note editor's typesetter. It lays three kinds of text out as one line
// fragment holding all their glyphs, and leaves everything else to the
// standard layout:
// - a paragraph of LongParagraphLength or more units whose layout the delegate
//   defers: a cheap placeholder until it is formatted and laid out again;
// - a paragraph wholly covered by the hidden-line attribute (a folded
//   heading's body line, an image's line) whose style has no paragraph
//   spacing, line-height multiple or maximum line height;
// - inside a paragraph of LongParagraphLength or more units, each hidden-line
//   run at least that long, while the rest is laid out piece by piece.
// One fragment skips line breaking and shaping, so large folded sections and
// huge unformatted paragraphs cost almost no layout time.
class HiddenLineTypesetter : public Typesetter {
public:
    // From this length a paragraph is offered to the delegate and split into
    // runs, and a hidden run inside it is collapsed.
    static constexpr std::int64_t LongParagraphLength = 32768;
    // Most glyphs handed to one line-fragment call of a collapsed fragment.
    static constexpr std::int64_t MaximumGlyphsPerCall = 512;

    // Not owned: the delegate clears itself before it goes away.
    HiddenLineTypesetterDelegate* delegate() const { return delegate_; }
    void setDelegate(HiddenLineTypesetterDelegate* delegate) { delegate_ = delegate; }

    std::int64_t layoutParagraphAtPoint(QPointF& origin) override;

private:
    // Places the paragraph glyph range and its separator in one fragment of
    // the given height with the glyph baseline at baseline; returns the end.
    std::int64_t collapse(double height, double baseline, QPointF& origin);
    // The split into hidden and other runs; none when no run is hidden.
    std::optional<std::int64_t> layOutLongParagraphByRuns(QPointF& origin,
                                                          const ParagraphStyle& style);

    HiddenLineTypesetterDelegate* delegate_ = nullptr;
};

} // namespace quillmar
