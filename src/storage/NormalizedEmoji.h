#pragma once

#include <QString>
#include <optional>

namespace quillmar {

// The emoji a source shows: the value trimmed of white space and line breaks,
// then its last character when that is an emoji. Empty text, or text that
// does not end in an emoji, gives none.
std::optional<QString> normalizedEmoji(const std::optional<QString>& value);

} // namespace quillmar
