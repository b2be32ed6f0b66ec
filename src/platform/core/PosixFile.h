#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <expected>
#include <optional>

// Small pieces shared by the file helpers that work on encoded paths and
// descriptors.
namespace quillmar::posix {

// Writes all of bytes, retrying after interruptions and short writes; false
// with errno set on failure.
bool writeAll(int fd, QByteArrayView bytes);

// A free-to-use name beside path for an item that will become path:
// "<folder>/.<name>.<purpose>-<16 random lower-case hex digits>". The name
// part is cut to hiddenSiblingNameLimit bytes so the result stays within the
// file-name limit.
QByteArray hiddenSiblingPath(const QByteArray& path, QByteArrayView purpose);
inline constexpr qsizetype hiddenSiblingNameLimit = 180;
inline constexpr qsizetype hiddenSiblingDigits = 16;

// One rename within a file system that never replaces what is at to: 0, or
// EEXIST when something is there, or the errno of another failure. Where the
// file system lacks RENAME_NOREPLACE a file is hard-linked and unlinked, or
// where hard links are unsupported too, renamed over an empty file it
// claimed the name with (briefly there); a folder is renamed after a check,
// accepting the short window between.
int renameWithoutReplacing(const QByteArray& from, const QByteArray& to, bool isFolder);
// The same without that window: none where the file system has no atomic
// way (no RENAME_NOREPLACE, and for a file no hard links either), and the
// caller must find one of its own.
std::optional<int> renameAtomicallyWithoutReplacing(const QByteArray& from, const QByteArray& to,
                                                    bool isFolder);

// Copies the regular file at from (a link is not followed) to a new file at
// to, which must not exist yet (EEXIST otherwise), with from's permissions,
// flushed to disk: 0, or an errno, in which case nothing is left at to.
int copyToNewFile(const QByteArray& from, const QByteArray& to);

// Flushes a folder, which makes renames and new entries in it durable. Errors
// are ignored: some file systems cannot sync a folder, and the content itself
// is already on disk.
void syncFolder(const QByteArray& folder);
// syncFolder() of the folder holding path.
void syncParentFolder(const QByteArray& path);

// The file a write to path replaces: path itself, or where its chain of
// symbolic links ends, so that a link stays a link and the file it names
// gets the new bytes. The end need not exist. Fails with errno (ELOOP past
// the kernel's own limit on links).
std::expected<QByteArray, int> finalTarget(const QByteArray& path);

// Whether no file is where path leads: nothing at all is at path, or a link
// is there whose chain ends where nothing is. Either way the file was
// deleted or moved away (or its drive is away), and writing to path would
// make it anew. Other failures to look (no permission, a loop of links) say
// false.
bool isNothingAt(const QByteArray& path);

} // namespace quillmar::posix
