#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace quillmar {

// Decodes UTF-8 and refuses malformed or truncated sequences instead of
// replacing them. A leading byte-order mark is kept as a character, so the
// text round-trips to the same bytes.
std::optional<QString> decodeStrictUtf8(QByteArrayView bytes);

} // namespace quillmar
