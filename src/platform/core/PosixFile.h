#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Small pieces shared by the file helpers that work on encoded paths and
// descriptors.
namespace quillmar::posix {

// Writes all of bytes, retrying after interruptions and short writes; false
// with errno set on failure.
bool writeAll(int fd, QByteArrayView bytes);

// A free-to-use name beside path for an item that will become path:
// "<folder>/.<name>.<purpose>-<random hex>". The name part is cut so the
// result stays within the file-name limit.
QByteArray hiddenSiblingPath(const QByteArray& path, QByteArrayView purpose);

// Flushes a folder, which makes renames and new entries in it durable. Errors
// are ignored: some file systems cannot sync a folder, and the content itself
// is already on disk.
void syncFolder(const QByteArray& folder);
// syncFolder() of the folder holding path.
void syncParentFolder(const QByteArray& path);

} // namespace quillmar::posix
