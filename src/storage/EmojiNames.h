#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace quillmar {

// Whether one user-perceived character (an extended grapheme cluster) is an
// emoji: a code point with emoji presentation; an emoji joined by U+200D; an
// emoji code point made an emoji by U+FE0F or the keycap mark U+20E3; or only
// regional indicators. A digit, "#" or "©" alone is no emoji, nor is a lone
// U+FE0F or U+200D.
bool isEmojiCharacter(QStringView character);

// The first character of text when it is an emoji, else none. No trimming.
std::optional<QString> leadingEmoji(QStringView text);

// The last character of text when it is an emoji, else none. No trimming: a
// trailing blank means none.
std::optional<QString> trailingEmoji(QStringView text);

} // namespace quillmar
