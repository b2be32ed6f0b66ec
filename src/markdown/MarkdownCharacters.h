#pragma once

#include "platform/core/LineRanges.h"

#include <QChar>
#include <QString>
#include <QStringView>

namespace quillmar::markdown {

// The character classes of the markdown tokenizer, tested on the first code
// unit of a character (every unit these classes name is in the BMP).

// Line breaks: LF, VT, FF, CR, NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR.
constexpr bool isLineBreak(char16_t unit) {
    return isNewlineCharacter(unit);
}

// Width of an indentation character: a space counts 1, a tab 4, and the
// zero-width characters U+200B, U+FEFF and U+2060 count 0. Any other
// character (or -1, "no single-unit character") is no indentation: -1.
constexpr int indentationWidth(int character) {
    switch (character) {
    case u' ':
        return 1;
    case u'\t':
        return 4;
    case 0x200B:
    case 0xFEFF:
    case 0x2060:
        return 0;
    default:
        return -1;
    }
}

constexpr bool isSpaceOrTab(int character) {
    return character == u' ' || character == u'\t';
}

// Unicode White_Space, line breaks included. The same set as the trimming
// set of QString::trimmed().
inline bool isWhitespace(char16_t unit) {
    return QChar::isSpace(unit);
}

// A reference label reduced for lookups: split at whitespace characters,
// empty pieces dropped, joined by one space and lower-cased.
QString normalizeReferenceLabel(QStringView label);

} // namespace quillmar::markdown
