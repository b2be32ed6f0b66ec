#pragma once

#include "platform/core/FileTime.h"

#include <QByteArray>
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
struct FileIdentity {
    FileTime modified;
    std::int64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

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

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

} // namespace quillmar
