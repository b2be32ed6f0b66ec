/*
 * Turns one paragraph at a time into line fragments and hands them to the layout manager. The
 * ranges come from setParagraphGlyphRange, so that call has to precede layoutParagraphAtPoint,
 * which either passes a wholly hidden range to layoutHiddenRange or shapes a copy of the text with
 * QTextLayout and reports it line by line. The copy keeps one unit per stored unit, so offsets in
 * the shaped text and indexes in the storage differ only by the paragraph's start. Both paths move
 * the caller's origin down and return the end of the range, separator included.
 */
#include "platform/text/Typesetter.h"

#include "platform/text/LayoutManager.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextFonts.h"
#include "platform/text/TextStorage.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <cstdint>

namespace quillmar {

namespace {

constexpr char16_t ZeroWidthSpace = 0x200B;
// The default tab interval of text views, in points.
constexpr double TabInterval = 28.0;
// QTextLine widths are fixed-point numbers; wider lines than this never occur.
constexpr double MaximumLineWidth = 1.0e6;

// Natural alignment follows the paragraph's direction (QTextLayout itself
// takes every alignment as absolute).
Qt::Alignment qtAlignment(ParagraphStyle::Alignment alignment, bool rightToLeft) {
    switch (alignment) {
    case ParagraphStyle::Alignment::Left:
        return Qt::AlignLeft | Qt::AlignAbsolute;
    case ParagraphStyle::Alignment::Right:
        return Qt::AlignRight | Qt::AlignAbsolute;
    case ParagraphStyle::Alignment::Center:
        return Qt::AlignHCenter;
    case ParagraphStyle::Alignment::Justified:
        return Qt::AlignJustify;
    case ParagraphStyle::Alignment::Natural:
        // Leaves the switch for the return below, the one case that depends on direction.
        break;
    }
    return (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
}

// The height of a line after the style's multiple and limits.
double styledLineHeight(double natural, const ParagraphStyle& style) {
    // The order matters: the maximum comes last and so wins over a larger minimum. A natural
    // height of 16 with multiple 1.5 gives 24, a minimum of 30 raises it to 30, and a maximum of
    // 20 cuts it to 20. Zero or negative values switch a step off.
    double height = natural;
    if (style.lineHeightMultiple > 0)
        height *= style.lineHeightMultiple;
    if (style.minimumLineHeight > 0)
        height = std::max(height, style.minimumLineHeight);
    if (style.maximumLineHeight > 0)
        height = std::min(height, style.maximumLineHeight);
    return height;
}

} // namespace

Typesetter::~Typesetter() = default;

TextStorage* Typesetter::attributedString() const {
    return layoutManager_ ? layoutManager_->textStorage() : nullptr;
}

// Leaves paragraphStart_ alone, so that after narrowing to a part the layout can still tell
// whether that part begins the paragraph.
void Typesetter::setParagraphGlyphRange(Range paragraph, Range separator) {
    paragraphGlyphRange_ = paragraph;
    separatorGlyphRange_ = separator;
}

ParagraphStyle Typesetter::paragraphStyleAt(std::int64_t index) const {
    TextStorage* storage = attributedString();
    // An index equal to the length is outside too, so an empty text gets the default style.
    if (!storage || index < 0 || index >= storage->length())
        return {};
    const auto attributes = storage->attributesAtIndex(index);
    return attributes ? attributes->paragraphStyle().value_or(ParagraphStyle{}) : ParagraphStyle{};
}

QFont Typesetter::fontAt(std::int64_t index) const {
    TextStorage* storage = attributedString();
    const QFont fallback = layoutManager_ ? layoutManager_->defaultFont() : QFont();
    if (!storage || index < 0 || index >= storage->length())
        return fallback;
    const auto attributes = storage->attributesAtIndex(index);
    return attributes ? attributes->font().value_or(fallback) : fallback;
}

// Requires layoutManager_ to be set, which layoutParagraphAtPoint checks before calling.
std::int64_t Typesetter::layoutHiddenRange(Range glyphs, const ParagraphStyle& style,
                                           QPointF& origin) {
    // A minimum line height of a point or more reserves room (an inline image's
    // line); the sub-point heights of collapsed text collapse to nothing.
    const double height = style.minimumLineHeight >= 1 ? style.minimumLineHeight : 0;
    const double width = container_ ? container_->size().width() : MaximumLineWidth;
    const double padding = container_ ? container_->lineFragmentPadding() : 0;
    const QFontMetricsF metrics(measuringFont(fontAt(glyphs.location)));
    // Puts the baseline one descent above the bottom: height 40 and descent 4 give 36. The clamp
    // keeps it inside the fragment when the descent exceeds the height.
    const double baseline = height > 0 ? std::max(0.0, height - metrics.descent()) : 0;
    layoutManager_->setTextContainer(container_, glyphs);
    // No text shows here, so the used part is just the padding of both sides.
    layoutManager_->setLineFragmentRect(QRectF(origin.x(), origin.y(), width, height), glyphs,
                                        QRectF(origin.x(), origin.y(), 2 * padding, height));
    layoutManager_->setLocation(QPointF(padding, baseline), glyphs.location);
    origin.ry() += height;
    return glyphs.end();
}

std::int64_t Typesetter::layoutParagraphAtPoint(QPointF& origin) {
    TextStorage* storage = attributedString();
    const Range paragraph = paragraphGlyphRange_;
    const Range separator = separatorGlyphRange_;
    // The larger end is taken because an empty separator may end before the paragraph does.
    const Range all =
        Range::fromBounds(paragraph.location, std::max(paragraph.end(), separator.end()));
    // Nothing is placed and the origin stays where it was. The length check also makes the
    // unchecked attribute reads below valid.
    if (!layoutManager_ || !storage || all.isEmpty() || all.end() > storage->length())
        return all.end();

    // The style at the first character governs the whole range; later styles in it are not read.
    const ParagraphStyle style = paragraphStyleAt(all.location);
    Range hidden;
    const auto hiddenValue =
        storage->attribute(AttributeName::HiddenLine, all.location, &hidden, all);
    // A run that stops short of the end takes the normal path, where zero-width fonts hide single
    // stretches.
    if (hiddenValue && hiddenValue->toBool() && hidden.end() >= all.end())
        return layoutHiddenRange(all, style, origin);

    const double width = container_ ? container_->size().width() : MaximumLineWidth;
    const double padding = container_ ? container_->lineFragmentPadding() : 0;

    // The shaped text: hidden units become zero-width spaces, attachments
    // zero-width spaces widened by letter spacing to the attachment's width.
    // Each unit lies in one run, so the attachment check below still reads it
    // as stored.
    QString text = storage->characters().copy(paragraph);
    QList<QTextLayout::FormatRange> formats;
    std::vector<std::pair<std::int64_t, double>> attachmentHeights;
    // Each pass handles one attribute run, with format offsets counted from the paragraph's start.
    for (std::int64_t index = paragraph.location; index < paragraph.end();) {
        Range run;
        const Attributes attributes = *storage->attributesAtIndex(index, &run);
        // A run can reach past the paragraph: for a paragraph 100 to 120 and a run ending at 130,
        // the format stops at 120.
        const std::int64_t end = std::min(run.end(), paragraph.end());
        const std::int64_t offset = index - paragraph.location;
        formats.append(
            {int(offset), int(end - index), layoutManager_->characterFormat(attributes)});
        const auto font = attributes.font();
        // Tested before attachments, so an attachment inside hidden text adds neither width nor
        // height.
        if (font && isZeroWidthFont(*font)) {
            for (std::int64_t k = offset; k < end - paragraph.location; ++k)
                text[k] = QChar(ZeroWidthSpace);
        } else if (const TextAttachmentPointer attachment = attributes.attachment()) {
            for (std::int64_t k = index; k < end; ++k) {
                // Only the placeholder character stands for the attachment; other units sharing
                // the attribute keep their text.
                if (text[k - paragraph.location] != QChar::ObjectReplacementCharacter)
                    continue;
                text[k - paragraph.location] = QChar(ZeroWidthSpace);
                QTextCharFormat widened;
                widened.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                // The replaced unit has no advance of its own, so the spacing alone makes up the
                // width: 120 for an attachment 120 wide.
                widened.setFontLetterSpacing(attachment->size().width());
                formats.append({int(k - paragraph.location), 1, widened});
                attachmentHeights.emplace_back(k - paragraph.location, attachment->size().height());
            }
        }
        index = end;
    }

    // Shared because every line passed to setTextLine refers to this same layout.
    auto layout = std::make_shared<QTextLayout>();
    layout->setText(text);
    // An empty paragraph still yields one line, whose height then comes from the separator's font.
    layout->setFont(
        measuringFont(fontAt(paragraph.isEmpty() ? separator.location : paragraph.location)));
    layout->setFormats(formats);
    // Indents and natural alignment start from the paragraph's leading edge:
    // the right one when its text runs right to left.
    const bool rightToLeft = text.isRightToLeft();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(qtAlignment(style.alignment, rightToLeft));
    option.setTabStopDistance(TabInterval);
    layout->setTextOption(option);
    // Keeps the shaping results after endLayout, so the lines can be used later without shaping
    // again.
    layout->setCacheEnabled(true);

    // False for a later part of a paragraph, which then gets neither the first-line indent nor the
    // spacing before.
    const bool startsParagraph = paragraph.location == paragraphStart_;
    const bool endsText = separator.isEmpty() && all.end() >= storage->length();
    const double leftEdge = padding;
    // A positive tail indent counts from the left padding, zero or a negative one from the right.
    // With width 500 and padding 5, 300 gives 305, 0 gives 495 and -20 gives 475.
    const double rightEdge =
        style.tailIndent > 0 ? padding + style.tailIndent : width - padding + style.tailIndent;
    double y = origin.y();
    int lineNumber = 0;
    layout->beginLayout();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        const bool first = lineNumber == 0;
        const double indent =
            first && startsParagraph ? style.firstLineHeadIndent : style.headIndent;
        // At least one point remains when the indents use up the width, so lines can still be
        // formed.
        const double lineWidth = std::clamp(rightEdge - leftEdge - indent, 1.0, MaximumLineWidth);
        // Right-to-left lines are mirrored, with the indent on the right: width 500, right edge
        // 495, left edge 5 and indent 30 give a line from 5 to 465.
        const double lineX = rightToLeft ? width - rightEdge : leftEdge + indent;
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(lineX, 0));

        double ascent = line.ascent();
        const double descent = line.descent();
        // An attachment stands on the baseline and raises only the line that holds it: an ascent
        // of 12 becomes 40 for a height of 40.
        for (const auto& [offset, height] : attachmentHeights) {
            if (offset >= line.textStart() && offset < line.textStart() + line.textLength())
                ascent = std::max(ascent, height);
        }
        const double leading =
            layoutManager_->usesFontLeading() ? std::max(0.0, line.leading()) : 0;
        const double height = styledLineHeight(ascent + descent + leading, style);
        // Also true at once for empty text, where 0 >= 0 holds.
        const bool last = line.textStart() + line.textLength() >= text.size();
        const double before = first && startsParagraph ? style.paragraphSpacingBefore : 0;
        const double after = last && !separator.isEmpty() ? style.paragraphSpacing : 0;
        const double spacing = last && endsText ? 0 : style.lineSpacing;
        const double fragmentHeight = before + height + spacing + after;

        Range glyphs(paragraph.location + line.textStart(), line.textLength());
        // The last line takes the separator along, so no glyph is left without a fragment: 112 to
        // 120 becomes 112 to 121 with a one-unit separator.
        if (last)
            glyphs = Range::fromBounds(glyphs.location, all.end());
        layoutManager_->setTextContainer(container_, glyphs);
        // The used part runs from the left edge to the end of the text on
        // the right (all the way to the leading edge in right-to-left text).
        const double usedWidth =
            rightToLeft ? lineX + lineWidth : leftEdge + indent + line.naturalTextWidth();
        // The fragment includes the paragraph spacing, the used part leaves it out.
        layoutManager_->setLineFragmentRect(
            QRectF(origin.x(), y, width, fragmentHeight), glyphs,
            QRectF(origin.x(), y + before, usedWidth, height + spacing));
        // Relative to the fragment. Measuring from the bottom puts extra line height above the
        // text: before 6, height 20 and descent 4 give 22.
        layoutManager_->setLocation(QPointF(lineX, before + height - descent), glyphs.location);
        layoutManager_->setTextLine(glyphs.location, layout, lineNumber, paragraph.location);
        y += fragmentHeight;
        ++lineNumber;
        if (last)
            break;
    }
    layout->endLayout();
    origin.setY(y);
    return all.end();
}

} // namespace quillmar
