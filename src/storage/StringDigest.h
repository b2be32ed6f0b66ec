#pragma once

#include <QString>

namespace quillmar {

// The SHA-256 digest of the text's UTF-8 bytes (no terminator, no byte-order
// mark) as 64 lowercase hexadecimal digits. Texts that differ only in Unicode
// normalization differ in bytes, so their digests differ too.
QString sha256HexDigest(const QString& text);

} // namespace quillmar
