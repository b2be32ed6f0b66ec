#pragma once

#include "platform/core/FileIdentity.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace quillmar {

// What the files of a board package look like on disk, without their
// content: for the package folder, its "main.json", its "boards" folder and
// every item below "boards" (hidden ones skipped), whether it is a folder,
// when its content changed (to the nanosecond), its size and its inode. The
// board controller compares a fresh snapshot with the one it keeps to tell
// changes made by others from its own writes; the inode catches a file
// replaced within one tick of the file system's clock with the same size.
class KanbanBoardFileSnapshot {
public:
    struct Entry {
        bool isDirectory = false;
        // Nanoseconds since the Unix epoch; 0 when it cannot be read.
        std::int64_t modifiedTime = 0;
        // -1 when it cannot be read.
        std::int64_t fileSize = -1;
        std::uint64_t inode = 0;
        std::uint64_t device = 0;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // None when nothing exists at the package path.
    static std::optional<KanbanBoardFileSnapshot> take(const QString& packagePath);

    // Takes in the controller's own writes and removals: re-reads the entries
    // of the given paths (a removed folder takes the entries below it along)
    // and of the folders above them up to the package. Other entries stay as
    // they were, so a change someone else made meanwhile still shows.
    void update(const QStringList& changedPaths);

    // Takes in what the controller itself wrote at path, as the writer saw
    // it, in place of what is on disk by now.
    void record(const QString& path, const FileIdentity& written);
    // The version of the file at path as the snapshot saw it; none when the
    // snapshot has no file there.
    std::optional<FileIdentity> fileIdentity(const QString& path) const;

    // Entries by path relative to the package, "." for the package itself.
    const QMap<QString, Entry>& entries() const { return entries_; }

    friend bool operator==(const KanbanBoardFileSnapshot&,
                           const KanbanBoardFileSnapshot&) = default;

private:
    explicit KanbanBoardFileSnapshot(QString packagePath);

    QString relativePath(const QString& path) const;
    // Reads the item at path into the entries; false when nothing is there.
    bool read(const QString& path);

    QString packagePath_;
    QMap<QString, Entry> entries_;
};

} // namespace quillmar
