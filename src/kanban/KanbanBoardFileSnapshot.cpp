/*
 * Turns stat() results, and for documents also a digest of their bytes, into a map keyed by path
 * relative to the package. take() builds the map from scratch; update() and record() then patch
 * single keys, and fileIdentity() turns an entry back into the form a writer reports. Paths are
 * cleaned before they become keys, since relativePath() compares plain text.
 */
#include "kanban/KanbanBoardFileSnapshot.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <sys/stat.h>

namespace quillmar {

KanbanBoardFileSnapshot::KanbanBoardFileSnapshot(QString packagePath)
    : packagePath_(std::move(packagePath)) {}

std::optional<KanbanBoardFileSnapshot> KanbanBoardFileSnapshot::take(const QString& packagePath,
                                                                     Contents contents) {
    KanbanBoardFileSnapshot snapshot(QDir::cleanPath(packagePath));
    // Only the package folder itself is required: a missing main.json or boards folder just gets
    // no entry.
    if (!snapshot.read(snapshot.packagePath_)) {
        return std::nullopt;
    }
    const auto readItem = [&](const QString& path) {
        if (contents == Contents::withDocumentDigests && path.endsWith(QStringLiteral(".json"))) {
            snapshot.readWithDigest(path);
        } else {
            snapshot.read(path);
        }
    };
    readItem(snapshot.packagePath_ + QStringLiteral("/main.json"));
    const QString boards = snapshot.packagePath_ + QStringLiteral("/boards");
    if (snapshot.read(boards)) {
        // Hidden entries are not listed, so hidden folders are not entered.
        QDirIterator items(boards, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        while (items.hasNext()) {
            readItem(items.next());
        }
    }
    return snapshot;
}

void KanbanBoardFileSnapshot::update(const QStringList& changedPaths) {
    for (const QString& changed : changedPaths) {
        const QString path = QDir::cleanPath(changed);
        const QString relative = relativePath(path);
        if (!read(path)) {
            entries_.remove(relative);
            // The slash keeps the removal of "boards/A" from taking "boards/AB" along. Keys are
            // sorted, so those sharing the prefix lie together and the loop can stop at the first
            // other key.
            const QString below = relative + QLatin1Char('/');
            for (auto it = entries_.lowerBound(below);
                 it != entries_.end() && it.key().startsWith(below);) {
                it = entries_.erase(it);
            }
        }
        // Adding or removing an item changes the time of the folders above it.
        for (QString folder = path; folder.size() > packagePath_.size();) {
            // For boards/A/1.json this reads boards/A, boards and then the package folder, whose
            // length ends the loop.
            folder.truncate(folder.lastIndexOf(QLatin1Char('/')));
            read(folder.isEmpty() ? QStringLiteral("/") : folder);
        }
    }
}

QString KanbanBoardFileSnapshot::relativePath(const QString& path) const {
    if (path == packagePath_) {
        return QStringLiteral(".");
    }
    if (path.startsWith(packagePath_ + QLatin1Char('/'))) {
        return path.mid(packagePath_.size() + 1);
    }
    return path;
}

bool KanbanBoardFileSnapshot::read(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return false;
    }
    // insert() replaces the whole entry, so a digest held for this path is dropped. The time
    // becomes one number: 5 s and 20 ns give 5000000020.
    entries_.insert(
        relativePath(path),
        Entry{S_ISDIR(status.st_mode),
              std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
              std::int64_t(status.st_size), std::uint64_t(status.st_ino),
              std::uint64_t(status.st_dev)});
    return true;
}

bool KanbanBoardFileSnapshot::readWithDigest(const QString& path) {
    const auto version = FileIdentity::ofContentAt(QFile::encodeName(path));
    if (!version) {
        // Without a content version the entry still gets its metadata, or false comes back when
        // stat() fails too.
        return read(path);
    }
    record(path, *version);
    return true;
}

void KanbanBoardFileSnapshot::record(const QString& path, const FileIdentity& written) {
    const FileTime& time = written.modified;
    entries_.insert(relativePath(QDir::cleanPath(path)),
                    Entry{false, time.seconds * 1'000'000'000 + time.nanoseconds, written.size,
                          written.inode, written.device, written.contentDigest});
}

std::optional<FileIdentity> KanbanBoardFileSnapshot::fileIdentity(const QString& path) const {
    const auto entry = entries_.constFind(relativePath(QDir::cleanPath(path)));
    if (entry == entries_.cend() || entry->isDirectory) {
        return std::nullopt;
    }
    // Undoes the packing of the time: 5000000020 gives 5 s and 20 ns again. Device and inode go in
    // here in the reverse of their order in Entry.
    return FileIdentity{
        FileTime{entry->modifiedTime / 1'000'000'000, entry->modifiedTime % 1'000'000'000},
        entry->fileSize, entry->device, entry->inode, entry->contentDigest};
}

} // namespace quillmar
