#pragma once

#include "platform/core/Range.h"
#include "platform/text/ParagraphStyle.h"

#include <QFont>
#include <QPointF>
#include <cstdint>

namespace quillmar {

class LayoutManager;
class TextContainer;
class TextStorage;

// Lays out paragraphs for a layout manager. The manager sets the paragraph's
// glyph range and separator range, then calls layoutParagraphAtPoint, which
// places line fragments through the manager's setTextContainer,
// setLineFragmentRect and setLocation calls, moves the origin down by the
// height it used and answers the index of the first glyph after what it laid
// out. Subclasses override layoutParagraphAtPoint to lay some paragraphs out
// differently (collapsed, deferred) and may call the standard layout for parts
// of a paragraph after setParagraphGlyphRange with the part.
//
// The standard layout shapes the paragraph with QTextLayout and applies the
// paragraph style: indents, alignment, line-height multiple, minimum and
// maximum line height, line spacing (not after the last line of a text that
// ends without a separator) and spacing before and after the paragraph.
// Hidden markup (zero-width fonts) takes no advance, and a range wholly
// covered by the hidden-line attribute is one fragment without height (or
// with its minimum line height, when that is a point or more, as for the line
// of an inline image).
class Typesetter {
public:
    virtual ~Typesetter();

    LayoutManager* layoutManager() const { return layoutManager_; }
    TextContainer* currentTextContainer() const { return container_; }
    TextStorage* attributedString() const;

    Range paragraphGlyphRange() const { return paragraphGlyphRange_; }
    Range paragraphSeparatorGlyphRange() const { return separatorGlyphRange_; }
    // Glyph and character indexes are the same (one glyph per UTF-16 unit).
    Range paragraphCharacterRange() const { return paragraphGlyphRange_; }
    Range paragraphSeparatorCharacterRange() const { return separatorGlyphRange_; }
    void setParagraphGlyphRange(Range paragraph, Range separator);

    virtual std::int64_t layoutParagraphAtPoint(QPointF& origin);

    // The style at a character (the default style when it has none).
    ParagraphStyle paragraphStyleAt(std::int64_t index) const;
    // The font at a character (the manager's default font when it has none).
    QFont fontAt(std::int64_t index) const;

private:
    friend class LayoutManager;

    std::int64_t layoutHiddenRange(Range glyphs, const ParagraphStyle& style, QPointF& origin);

    LayoutManager* layoutManager_ = nullptr;
    TextContainer* container_ = nullptr;
    Range paragraphGlyphRange_;
    Range separatorGlyphRange_;
    // The whole paragraph being laid out, of which the glyph range may be a part.
    std::int64_t paragraphStart_ = 0;
};

} // namespace quillmar
