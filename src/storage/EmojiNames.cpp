/*
 * Decides from the properties of its code points whether a character is an emoji, and applies that
 * test to the first or last character of a text. The two text functions cut out one composed
 * character sequence and pass it on. The test answers at once for a code point with emoji
 * presentation, and otherwise weighs what it gathered over the whole sequence.
 */
#include "storage/EmojiNames.h"

#include "platform/core/TextBoundaries.h"
#include "platform/core/UnicodeProperties.h"

#include <QList>

namespace quillmar {

namespace {

constexpr char32_t ZeroWidthJoiner = 0x200D;
constexpr char32_t VariationSelector16 = 0xFE0F;
constexpr char32_t CombiningEnclosingKeycap = 0x20E3;

bool isRegionalIndicator(char32_t codePoint) {
    return codePoint >= 0x1F1E6 && codePoint <= 0x1F1FF;
}

std::optional<QString> emojiOrNone(QStringView character) {
    if (isEmojiCharacter(character)) {
        return character.toString();
    }
    return std::nullopt;
}

} // namespace

bool isEmojiCharacter(QStringView character) {
    const QList<uint> codePoints = character.toUcs4();
    // Without this, an empty character would pass as "only regional indicators", a flag that
    // starts out true.
    if (codePoints.isEmpty()) {
        return false;
    }
    bool hasEmoji = false;
    bool hasJoiner = false;
    bool hasModifier = false;
    bool onlyRegionalIndicators = true;
    for (const uint value : codePoints) {
        const char32_t codePoint = value;
        if (hasEmojiPresentation(codePoint)) {
            return true;
        }
        hasEmoji = hasEmoji || hasEmojiProperty(codePoint);
        hasJoiner = hasJoiner || codePoint == ZeroWidthJoiner;
        hasModifier = hasModifier || codePoint == VariationSelector16 ||
                      codePoint == CombiningEnclosingKeycap;
        onlyRegionalIndicators = onlyRegionalIndicators && isRegionalIndicator(codePoint);
    }
    if (hasJoiner) {
        return hasEmoji;
    }
    // The keycap "1" U+FE0F U+20E3 passes here: the digit has the emoji property and the marks set
    // the flag. The digit alone falls through to the last test and fails it.
    if (hasModifier && hasEmoji) {
        return true;
    }
    return onlyRegionalIndicators;
}

std::optional<QString> leadingEmoji(QStringView text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return emojiOrNone(text.first(rangeOfComposedCharacterSequence(text, 0).length));
}

std::optional<QString> trailingEmoji(QStringView text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // The last UTF-16 unit may be the second half of a surrogate pair or a mark, so the range
    // found around it gives the start of the character.
    const Range last = rangeOfComposedCharacterSequence(text, text.size() - 1);
    return emojiOrNone(text.sliced(last.location, last.length));
}

} // namespace quillmar
