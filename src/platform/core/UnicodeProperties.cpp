/*
 * Answers questions about a single code point by asking ICU's character data, with no tables or
 * state of its own; each query first casts to ICU's code point type.
 */
#include "platform/core/UnicodeProperties.h"

#include <unicode/uchar.h>

namespace quillmar {

namespace {
UChar32 icuCodePoint(char32_t codePoint) {
    return static_cast<UChar32>(codePoint);
}
} // namespace

bool hasEmojiProperty(char32_t codePoint) {
    return u_hasBinaryProperty(icuCodePoint(codePoint), UCHAR_EMOJI);
}

bool hasEmojiPresentation(char32_t codePoint) {
    return u_hasBinaryProperty(icuCodePoint(codePoint), UCHAR_EMOJI_PRESENTATION);
}

NumericType numericType(char32_t codePoint) {
    switch (u_getIntPropertyValue(icuCodePoint(codePoint), UCHAR_NUMERIC_TYPE)) {
    case U_NT_DECIMAL:
        return NumericType::decimal;
    case U_NT_DIGIT:
        return NumericType::digit;
    case U_NT_NUMERIC:
        return NumericType::numeric;
    // U_NT_NONE ends up here, which is the result for a plain letter.
    default:
        return NumericType::none;
    }
}

} // namespace quillmar
