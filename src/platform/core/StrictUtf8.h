#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace quillmar {

// What becomes of a byte-order mark at the start of the bytes: kept as the
// character U+FEFF, so the text round-trips to the same bytes, or dropped.
enum class InitialByteOrderMark { keep, drop };

// Decodes UTF-8 and refuses malformed or truncated sequences (and encoded
// surrogates) instead of replacing them.
std::optional<QString> decodeStrictUtf8(QByteArrayView bytes, InitialByteOrderMark mark);

} // namespace quillmar
