#pragma once

namespace quillmar {

// Unicode character properties of one code point, from ICU's data (the same
// Unicode version as the platform's other text rules). A value outside the
// code space has none of the properties.

// The Emoji property: the code point can be shown as an emoji. Digits, "#" and
// "©" have it too, so it alone does not mean emoji presentation.
bool hasEmojiProperty(char32_t codePoint);

// The Emoji_Presentation property: shown as an emoji by default.
bool hasEmojiPresentation(char32_t codePoint);

// The Numeric_Type property.
enum class NumericType {
    none,
    decimal, // a decimal digit of a positional system: 0-9, Arabic-Indic, Devanagari, ...
    digit,   // a digit outside such a system: superscripts, circled digits
    numeric, // any other number: fractions, Roman numerals, CJK numbers
};
NumericType numericType(char32_t codePoint);

// Whether the code point has a numeric type at all, the test for a numeric
// character (so not only ASCII digits).
inline bool isNumeric(char32_t codePoint) {
    return numericType(codePoint) != NumericType::none;
}

} // namespace quillmar
