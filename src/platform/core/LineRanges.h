#pragma once

#include "platform/core/Range.h"
#include "platform/core/SplitText.h"

#include <QStringView>

namespace quillmar {

// Lines and paragraphs of UTF-16 text as the platform's string class draws
// them. Lines end at LF, CR, CRLF (one terminator of two units), U+0085,
// U+2028 and U+2029; paragraphs at the same except U+2028, the line separator
// that breaks a line inside a paragraph. A text that ends with a terminator
// has an empty last line at its length.

bool isLineTerminator(char16_t unit);
bool isParagraphTerminator(char16_t unit);

// The platform's newline character set: LF, VT, FF, CR, NEL, LINE SEPARATOR
// and PARAGRAPH SEPARATOR. Wider than the line terminators: VT and FF count
// where text is trimmed or tested for blank content, yet end no line. "\r\n"
// is two newline characters.
constexpr bool isNewlineCharacter(QChar character) {
    const char16_t unit = character.unicode();
    return (unit >= 0x0A && unit <= 0x0D) || unit == 0x85 || unit == 0x2028 || unit == 0x2029;
}

// The whole lines (or paragraphs) that a range touches: start is the start of
// the line holding the range's location; end is after the terminator of the
// line holding the range's last unit (its location when empty); contentsEnd
// is that terminator's start. The range is clamped to the text.
struct LineBounds {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype contentsEnd = 0;

    friend bool operator==(const LineBounds&, const LineBounds&) = default;
};
LineBounds lineBounds(const SplitText& text, Range range);
LineBounds paragraphBounds(const SplitText& text, Range range);

// start to end of the bounds above, terminator included.
Range lineRange(const SplitText& text, Range range);
Range paragraphRange(const SplitText& text, Range range);

} // namespace quillmar
