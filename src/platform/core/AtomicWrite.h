#pragma once

#include "platform/core/FileError.h"

#include <QByteArrayView>
#include <QString>
#include <expected>

namespace quillmar {

// Replaces the file at path with bytes so that a reader (and a crash) sees
// either the old or the new content, never a mix: the bytes go to a temporary
// file in the same folder, are flushed to disk, and the temporary file is then
// renamed over the path. The new file keeps the old one's permissions. When
// path is a symbolic link (or a chain of them), the file it ends at is the one
// replaced, beside itself, and the link stays. Anything there but a regular
// file (a folder, a FIFO, a device) is refused and left in place. On failure
// the old file is left whole and no temporary file remains.
std::expected<void, FileError> writeFileAtomically(const QString& path, QByteArrayView bytes);

// Writes a new file as writeFileAtomically() does, but puts it in place only
// where nothing is: when an item (even a dangling link) appeared at path
// meanwhile, it fails with EEXIST and leaves that item and the folder as they
// were.
std::expected<void, FileError> createFileAtomically(const QString& path, QByteArrayView bytes);

} // namespace quillmar
