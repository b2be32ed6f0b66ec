#pragma once

#include "platform/core/FileError.h"

#include <QByteArray>
#include <QString>
#include <expected>
#include <limits>

namespace quillmar {

// The content of the file at path (symbolic links followed), at most limit
// bytes of it. Only regular files are read: the file is opened without
// blocking and its type checked before any byte is read, so a FIFO, a device
// or a folder in place of a document fails at once instead of hanging or
// reading for ever, and is left in place. The bytes read are bounded by the
// size found at open.
std::expected<QByteArray, FileError>
readFileBytes(const QString& path, qsizetype limit = std::numeric_limits<qsizetype>::max());
// The same for a path in the file system's own bytes, which a QString cannot
// hold faithfully when a name in it is not valid UTF-8.
std::expected<QByteArray, FileError>
readFileBytesAt(const QByteArray& nativePath,
                qsizetype limit = std::numeric_limits<qsizetype>::max());

// The file's content as UTF-8 text, read as readFileBytes() reads it; a
// byte-order mark at the start is dropped. Bytes that are not valid UTF-8 fail
// with EILSEQ.
std::expected<QString, FileError> readUtf8File(const QString& path);
std::expected<QString, FileError> readUtf8FileAt(const QByteArray& nativePath);

} // namespace quillmar
