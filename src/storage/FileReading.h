#pragma once

#include "platform/core/FileError.h"

#include <QByteArray>
#include <QString>
#include <expected>

namespace quillmar {

// The whole content of the file at path (symbolic links followed).
std::expected<QByteArray, FileError> readFileBytes(const QString& path);

// The file's content as UTF-8 text; a byte-order mark at the start is
// dropped. Bytes that are not valid UTF-8 fail with EILSEQ.
std::expected<QString, FileError> readUtf8File(const QString& path);

} // namespace quillmar
