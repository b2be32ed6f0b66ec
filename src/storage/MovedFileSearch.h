#pragma once

#include "platform/core/FileIdentity.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace quillmar {

// Where a file went that another program moved (a shell's mv, a file
// manager): the file keeps its inode, so the search looks below the given
// folders for the regular file with the same device and inode. Hidden
// entries (names starting with ".") are skipped, as the sidebar skips them,
// and symbolic links are not followed.
//
// An inode number alone does not name a file for good: ext4 and others hand
// the number of a deleted file to the next new one. So a file is followed
// only when its bytes are the version the caller last read or wrote (the
// version's digest); any other file with that inode, or a version without a
// digest, is not found, and the file counts as deleted. Reads the bytes of
// the file found: runs off the main thread.
class MovedFileSearch {
public:
    // The search gives up after this many entries, so that a huge folder
    // tree keeps it short; a file not found counts as gone.
    static constexpr std::int64_t maxEntries = 200'000;

    static std::optional<QString> find(const QStringList& folders, const FileIdentity& version);
};

} // namespace quillmar
