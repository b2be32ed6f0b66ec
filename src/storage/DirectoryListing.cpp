#include "storage/DirectoryListing.h"

#include "platform/core/AtomicWrite.h"
#include "platform/core/FileError.h"
#include "platform/core/StrictUtf8.h"
#include "storage/ItemNames.h"
#include "storage/Logger.h"
#include "storage/PathComponents.h"

#include <QCollator>
#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <utility>

namespace quillmar {

namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

void reportListingFailure(int code, const QString& path) {
    //: Log line when a folder of a source could not be listed; %1 is its path
    const QString message =
        QCoreApplication::translate("DirectoryListing", "Could not list the folder “%1”.");
    Logger::console(FileError::fromErrno(code, path, message).description);
}

bool isDirectoryFollowingLinks(const QByteArray& path) {
    struct stat status {};
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isLink(const QByteArray& path) {
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

DirectoryEntryKind directoryKind(QStringView name) {
    return hasKanbanExtension(name) ? DirectoryEntryKind::KanbanPackage
                                    : DirectoryEntryKind::Folder;
}

// The display order compares names as the user's language sorts them,
// ignoring case. One collator per thread: QCollator is not thread safe, and
// making one per listing would cost more than the listing of a small folder.
QCollator& nameCollator() {
    thread_local QCollator collator = [] {
        QCollator made;
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator;
}

// QUrl::fromLocalFile() of an absolute, clean path. A listing makes one URL
// per entry, and fromLocalFile() spends much of its time escaping "%"
// (through a general string search); a path without "%" needs no escaping,
// so it is set directly, which gives the same URL.
QUrl localFileUrl(const QString& path) {
    if (path.contains(u'%')) {
        return QUrl::fromLocalFile(path);
    }
    QUrl url;
    url.setScheme(QStringLiteral("file"));
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

struct NamedEntry {
    QString name;
    DirectoryEntry entry;
};

} // namespace

bool isDirectory(const QUrl& url) {
    return url.isLocalFile() && isDirectoryFollowingLinks(QFile::encodeName(url.toLocalFile()));
}

bool hasKanbanExtension(QStringView name) {
    return pathExtension(name).compare(u"kanban", Qt::CaseInsensitive) == 0;
}

DirectoryListing listDirectory(const QUrl& folder, LeftWriteTemporaries temporaries) {
    if (!isDirectory(folder)) {
        return {};
    }
    QString path = standardizedPath(folder);
    QByteArray encoded = QFile::encodeName(path);
    struct stat own {};
    if (::lstat(encoded.constData(), &own) != 0) {
        reportListingFailure(errno, path);
        return {};
    }
    if (S_ISLNK(own.st_mode)) {
        const std::unique_ptr<char, decltype(&std::free)> resolved(
            ::realpath(encoded.constData(), nullptr), &std::free);
        if (!resolved) {
            reportListingFailure(errno, path);
            return {};
        }
        encoded = resolved.get();
        path = QFile::decodeName(encoded);
    }

    const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(encoded.constData()));
    struct stat status {};
    if (!directory || ::fstat(::dirfd(directory.get()), &status) != 0) {
        reportListingFailure(errno, path);
        return {};
    }
    DirectoryListing listing;
    listing.identity = DirectoryIdentity{static_cast<std::uint64_t>(status.st_dev),
                                         static_cast<std::uint64_t>(status.st_ino)};

    const QByteArray prefix = encoded == "/" ? encoded : encoded + '/';
    const QString folderPrefix = path == u"/" ? path : path + u'/';
    std::vector<NamedEntry> named;
    // A temporary settled into a visible name (the file again, or its
    // conflict copy) may come after the reading has passed that name: the
    // folder is read once more.
    bool isNamedAnew = false;
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(directory.get());
        if (!item) {
            if (errno != 0) {
                reportListingFailure(errno, path);
                return {};
            }
            if (!std::exchange(isNamedAnew, false)) {
                break;
            }
            ::rewinddir(directory.get());
            named.clear();
            continue;
        }
        if (item->d_name[0] == '.') {
            if (temporaries == LeftWriteTemporaries::settle) {
                const StaleTemporary settled = settleStaleWriteTemporary(encoded, item->d_name);
                isNamedAnew = isNamedAnew || settled == StaleTemporary::restored ||
                              settled == StaleTemporary::keptAsCopy;
            }
            continue;
        }
        NamedEntry entry{QFile::decodeName(item->d_name), {}};
        entry.entry.url = localFileUrl(folderPrefix + entry.name);
        if (!decodeStrictUtf8(item->d_name, InitialByteOrderMark::keep)) {
            entry.entry.undecodableNativePath = prefix + item->d_name;
        }
        if (item->d_type == DT_DIR) {
            entry.entry.kind = directoryKind(entry.name);
        } else if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) {
            const QByteArray entryPath = prefix + item->d_name;
            entry.entry.isLink = item->d_type == DT_LNK || isLink(entryPath);
            entry.entry.kind = isDirectoryFollowingLinks(entryPath) ? directoryKind(entry.name)
                                                                    : DirectoryEntryKind::File;
        }
        named.push_back(std::move(entry));
    }

    QCollator& collator = nameCollator();
    std::stable_sort(named.begin(), named.end(), [&](const NamedEntry& a, const NamedEntry& b) {
        if (a.entry.kind != b.entry.kind) {
            return a.entry.kind < b.entry.kind;
        }
        return collator.compare(a.name, b.name) < 0;
    });
    listing.entries.reserve(named.size());
    for (NamedEntry& entry : named) {
        listing.entries.push_back(std::move(entry.entry));
    }
    return listing;
}

QList<QUrl> sortedDirectoryEntries(const QUrl& folder) {
    QList<QUrl> urls;
    for (const DirectoryEntry& entry : listDirectory(folder).entries) {
        urls.append(entry.url);
    }
    return urls;
}

} // namespace quillmar
