#pragma once

#include "platform/core/FileTime.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

struct stat;

namespace quillmar {

// Which version of a file is on disk, as far as its metadata tells: when its
// content last changed, its size, and which inode it is. A document
// controller keeps the identity of the version it last read or wrote, and a
// different one on disk means someone else changed the file: an atomic save
// by another program brings a new inode, a write in place a new time (and
// mostly a new size), even within one tick of the file system's clock.
//
// A different identity need not be different bytes, though: `touch`, a sync
// tool that writes a file back unchanged, and a re-mount of a file system
// whose inode numbers are not stable (FAT, exFAT, some network file systems)
// all give the same bytes a new identity. So an identity may carry the digest
// of the bytes its holder read or wrote, which tells such a version apart
// from a real change (see sameVersionAs()).
struct FileIdentity {
    FileTime modified;
    std::int64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // The SHA-256 digest of the bytes the holder read or wrote; none when it
    // does not know them. Not part of ==, which compares what the metadata
    // tells.
    std::optional<QByteArray> contentDigest;

    // Of the file at path, symbolic links followed; none when nothing can be
    // read there.
    static std::optional<FileIdentity> of(const QString& path);
    static std::optional<FileIdentity> ofNativePath(const QByteArray& nativePath);
    static FileIdentity fromStatus(const struct stat& status);

    // The identity to keep for text that was read after modified was taken
    // (none: the time could not be read): the file's own, with that time, so
    // that a change made since shows as a difference later instead of passing
    // for the version that was read. None when the file is gone.
    static std::optional<FileIdentity> asRead(const QString& path,
                                              const std::optional<FileTime>& modified);

    // The digest contentDigest holds for bytes.
    static QByteArray digestOf(QByteArrayView bytes);
    // The digest of the bytes of the regular file at nativePath (a link is
    // not followed); none when it cannot be read.
    static std::optional<QByteArray> digestOfFile(const QByteArray& nativePath);
    // This identity carrying the digest of bytes.
    FileIdentity withContent(QByteArrayView bytes) const;

    // Whether the regular file at nativePath (links not followed), whose
    // status is given, is this version: the same identity, or, where this
    // one carries a digest, the same bytes.
    bool sameVersionAs(const QByteArray& nativePath, const struct stat& status) const;

    friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
        return a.modified == b.modified && a.size == b.size && a.device == b.device &&
               a.inode == b.inode;
    }
};

} // namespace quillmar
