/*
 * Trims the text before trailingEmoji() looks at its end, so that white space after an emoji
 * cannot hide it.
 */
#include "storage/NormalizedEmoji.h"

#include "storage/EmojiNames.h"

namespace quillmar {

std::optional<QString> normalizedEmoji(const std::optional<QString>& value) {
    if (!value) {
        return std::nullopt;
    }
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trailingEmoji(trimmed);
}

} // namespace quillmar
