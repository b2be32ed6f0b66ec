#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace quillmar {

// Where a file went that another program moved (a shell's mv, a file
// manager): the file keeps its inode, so the search looks below the given
// folders for the regular file with the same device and inode. Hidden
// entries (names starting with ".") are skipped, as the sidebar skips them,
// and symbolic links are not followed. Runs on any thread.
class MovedFileSearch {
public:
    // The search gives up after this many entries, so that a huge folder
    // tree keeps it short; a file not found counts as gone.
    static constexpr std::int64_t maxEntries = 200'000;

    static std::optional<QString> find(const QStringList& folders, std::uint64_t device,
                                       std::uint64_t inode);
};

} // namespace quillmar
