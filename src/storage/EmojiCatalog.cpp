/*
 * Builds the list of pickable emoji by running every Unicode code point past ICU's character
 * properties, and filters that list by the beginnings of words. The list is built on the first
 * call and shared by reference after that. A search copies matching entries out of it in catalog
 * order. Names and queries go through the same word splitter, so a hyphen separates words in both.
 */
#include "storage/EmojiCatalog.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <unicode/uchar.h>

namespace quillmar {

namespace {

// The Emoticons block: the faces people look for first.
constexpr char32_t firstFace = 0x1F600;
constexpr char32_t lastFace = 0x1F64F;

// Modifiers and regional indicators have emoji presentation too, so the first test alone would let
// them in.
bool isPickable(UChar32 codePoint) {
    return u_hasBinaryProperty(codePoint, UCHAR_EMOJI_PRESENTATION) &&
           !u_hasBinaryProperty(codePoint, UCHAR_EMOJI_MODIFIER) &&
           !u_hasBinaryProperty(codePoint, UCHAR_REGIONAL_INDICATOR);
}

QString characterName(UChar32 codePoint) {
    char buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        u_charName(codePoint, U_UNICODE_CHAR_NAME, buffer, sizeof buffer, &status);
    // A name too long for the buffer is an ICU failure, and a code point without a name has length
    // 0. Both give an empty name: the emoji stays in the catalog but only a blank query finds it.
    if (U_FAILURE(status) || length <= 0) {
        return {};
    }
    return QString::fromLatin1(buffer, length).toLower();
}

void append(QList<NamedEmoji>& catalog, char32_t codePoint) {
    const auto icu = static_cast<UChar32>(codePoint);
    if (isPickable(icu)) {
        catalog.append({QString::fromUcs4(&codePoint, 1), characterName(icu)});
    }
}

QList<NamedEmoji> buildCatalog() {
    QList<NamedEmoji> catalog;
    for (char32_t codePoint = firstFace; codePoint <= lastFace; ++codePoint) {
        append(catalog, codePoint);
    }
    for (char32_t codePoint = 0; codePoint <= 0x10FFFF; ++codePoint) {
        // The faces are already in the list from the first loop; without this test they would
        // appear twice.
        if (codePoint < firstFace || codePoint > lastFace) {
            append(catalog, codePoint);
        }
    }
    return catalog;
}

// Names and queries split into words at blanks and hyphens ("t-rex").
QStringList wordsOf(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[\\s-]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

// Order does not matter: "fa gr" finds "grinning face", while "rin" does not, since no word starts
// with it.
bool nameMatches(const QString& name, const QStringList& words) {
    const QStringList nameWords = wordsOf(name);
    for (const QString& word : words) {
        const bool found =
            std::any_of(nameWords.begin(), nameWords.end(), [&word](const QString& nameWord) {
                return nameWord.startsWith(word, Qt::CaseInsensitive);
            });
        if (!found) {
            return false;
        }
    }
    return true;
}

} // namespace

const QList<NamedEmoji>& emojiCatalog() {
    static const QList<NamedEmoji> catalog = buildCatalog();
    return catalog;
}

QList<NamedEmoji> emojiMatching(QStringView query) {
    const QStringList words = wordsOf(query.toString());
    // A query of nothing but blanks and hyphens has no words either and gets the whole catalog.
    if (words.isEmpty()) {
        return emojiCatalog();
    }
    QList<NamedEmoji> matches;
    for (const NamedEmoji& entry : emojiCatalog()) {
        if (nameMatches(entry.name, words)) {
            matches.append(entry);
        }
    }
    return matches;
}

} // namespace quillmar
