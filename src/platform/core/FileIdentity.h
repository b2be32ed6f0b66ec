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
// all give the same bytes a new identity. Nor does an equal identity prove
// equal bytes: FAT and exFAT keep times to the second or two, FUSE file
// systems hand out cached attributes, and a program that rewrites a file in
// place twice within one tick, at one length, leaves the identity as it was.
// So an identity may carry the digest of the bytes its holder read or wrote,
// and where it does, only the bytes tell one version from another (see
// sameVersionAs()).
struct FileIdentity {
    FileTime modified;
    std::int64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // The digest (XXH3, 128 bits) of the bytes the holder read or wrote;
    // none when it does not know them. Not part of ==, which compares what
    // the metadata tells. Held in memory only: never stored in a file.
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

    // The identity of the regular file at nativePath (links followed) with
    // the digest of all its bytes, both through one descriptor: which version
    // is on disk now. None when nothing readable is there, it is no regular
    // file, or it changed while it was read. Reads the whole file: off the
    // main thread.
    static std::optional<FileIdentity> ofContentAt(const QByteArray& nativePath);

    // The digest contentDigest holds for bytes.
    static QByteArray digestOf(QByteArrayView bytes);
    // The digest of the bytes of the regular file at nativePath (a link is
    // not followed); none when it cannot be read.
    static std::optional<QByteArray> digestOfFile(const QByteArray& nativePath);
    // This identity carrying the digest of bytes.
    FileIdentity withContent(QByteArrayView bytes) const;

    // Whether the regular file at nativePath (links not followed), whose
    // status is given, is this version: where this one carries a digest, the
    // same bytes (read here, whatever the identity says); without one, the
    // same identity.
    bool sameVersionAs(const QByteArray& nativePath, const struct stat& status) const;

    friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
        return a.modified == b.modified && a.size == b.size && a.device == b.device &&
               a.inode == b.inode;
    }
};

} // namespace quillmar
