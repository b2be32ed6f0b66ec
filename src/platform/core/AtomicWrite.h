#pragma once

#include "platform/core/FileError.h"

#include <QByteArrayView>
#include <QString>
#include <expected>

namespace quillmar {

// Replaces the file at path with bytes so that a reader (and a crash) sees
// either the old or the new content, never a mix: the bytes go to a temporary
// file in the same folder, are flushed to disk, and the temporary file is then
// renamed over the path. The new file keeps the old one's permissions. On
// failure the old file is left whole and no temporary file remains.
std::expected<void, FileError> writeFileAtomically(const QString& path, QByteArrayView bytes);

} // namespace quillmar
