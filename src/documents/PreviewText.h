#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace quillmar {

// A text preview shows at most this many bytes of a file: a megabyte opens at
// once in a plain text view, and a log of gigabytes is never read whole.
inline constexpr qint64 previewTextByteLimit = 1024 * 1024;

// The start of a regular file as text, for a preview: at most byteLimit bytes,
// cut before a character that the limit splits, decoded as strict UTF-8 (a
// leading byte-order mark dropped). None for anything that is not plain text:
// a zero byte or malformed UTF-8 in the part read, a file that cannot be
// opened, and any item that is not a regular file (a folder, a device or a
// FIFO, which could block the reader).
std::optional<QString> readPreviewText(const QString& path,
                                       qint64 byteLimit = previewTextByteLimit);

} // namespace quillmar
