#pragma once

#include "platform/core/FileError.h"

#include <QString>
#include <expected>

namespace quillmar {

// Moves the item at from (a file, a folder with everything in it, or a
// symbolic link, which is moved itself) to the path to, and never replaces an
// item that exists at to: that fails with EEXIST and leaves both alone.
// - Within one file system the move is one atomic rename (renameat2 with
//   RENAME_NOREPLACE; where the file system lacks it, a file is hard-linked and
//   unlinked, and a folder is renamed after checking that nothing is there).
// - Across file systems the item is copied, with permissions and times, under
//   a hidden temporary name beside to, flushed to disk, put in place without
//   replacing, and only then removed at from. If removing the original fails,
//   the error is reported and the copy stays at to.
// - Renaming to a name that differs only in case ("a.md" to "A.md") works on a
//   case-insensitive file system, where both names find the same item: that is
//   recognised by the inode and done in two renames. A differently cased name
//   held by another item (another inode, or another hard link) is refused.
// - from and to being the same path is a success that changes nothing.
std::expected<void, FileError> moveItemWithoutReplacing(const QString& from, const QString& to);

// Moves a file that could not be parsed out of the way of a new one, keeping
// it: to "<path>.unreadable", or the first free "<path>.unreadable.<n>".
// Returns the path it was kept at.
std::expected<QString, FileError> moveUnreadableFileAside(const QString& path);

// Moves the item to the desktop's Trash (freedesktop.org Trash), from where the
// user can restore it. Returns the item's path inside the Trash.
std::expected<QString, FileError> moveItemToTrash(const QString& path);

} // namespace quillmar
