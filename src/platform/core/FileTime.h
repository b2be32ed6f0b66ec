#pragma once

#include "platform/core/FileError.h"

#include <QDateTime>
#include <QString>
#include <compare>
#include <cstdint>
#include <expected>

namespace quillmar {

// A file time as the file system keeps it, to the nanosecond, so that two
// writes within one millisecond still tell apart (QDateTime stops at
// milliseconds).
struct FileTime {
    std::int64_t seconds = 0;     // since the Unix epoch
    std::int64_t nanoseconds = 0; // 0 ... 999,999,999

    // Cut to milliseconds.
    QDateTime toDateTime() const;

    friend auto operator<=>(const FileTime&, const FileTime&) = default;
};

// When the content of the item at path last changed (symbolic links followed).
std::expected<FileTime, FileError> modificationTime(const QString& path);

} // namespace quillmar
