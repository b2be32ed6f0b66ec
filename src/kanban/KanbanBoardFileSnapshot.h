#pragma once

#include "platform/core/FileIdentity.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace quillmar {

// What the files of a board package look like on disk: for the package
// folder, its "main.json", its "boards" folder and every item below "boards"
// (hidden ones skipped), whether it is a folder, when its content changed (to
// the nanosecond), its size and its inode. The board controller compares a
// fresh snapshot with the one it keeps to tell changes made by others from
// its own writes; the inode catches a file replaced within one tick of the
// file system's clock with the same size. The snapshot the controller keeps
// also holds the digest of each document's bytes, since a file rewritten in
// place within one tick (coarse clocks of FAT and exFAT, cached attributes
// of FUSE) keeps all of that: a card save compares the bytes on disk with it.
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
        // The digest (FileIdentity::digestOf()) of a document's bytes as
        // read or written; none when not known. Not part of ==, which
        // compares what the metadata tells.
        std::optional<QByteArray> contentDigest;

        friend bool operator==(const Entry& a, const Entry& b) {
            return a.isDirectory == b.isDirectory && a.modifiedTime == b.modifiedTime &&
                   a.fileSize == b.fileSize && a.inode == b.inode && a.device == b.device;
        }
    };

    enum class Contents { metadata, withDocumentDigests };

    // None when nothing exists at the package path. With document digests,
    // the documents (".json" files) are read whole: small files of the
    // package's own.
    static std::optional<KanbanBoardFileSnapshot> take(const QString& packagePath,
                                                       Contents contents = Contents::metadata);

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
    // Reads the document at path with the digest of its bytes, both through
    // one descriptor; without the digest when it changed while being read.
    bool readWithDigest(const QString& path);

    QString packagePath_;
    QMap<QString, Entry> entries_;
};

} // namespace quillmar
