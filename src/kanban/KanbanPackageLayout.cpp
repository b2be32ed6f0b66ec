/*
 * Maps identifiers to paths inside one board package and lists what its folders hold. Two checks
 * stand between a name and a path: isValidIdentifier() keeps an identifier to one path component,
 * and resolvesInside() follows symbolic links and compares the result with the package's own
 * resolved path. containerEntryPath() applies the first alone, containerPath() adds the second,
 * and the card and column document paths build on that. Listings read the disk anew on each call,
 * while the resolved package path is kept.
 */
#include "kanban/KanbanPackageLayout.h"

#include "kanban/KanbanText.h"
#include "platform/core/NameOrder.h"
#include "storage/ItemNames.h"
#include "storage/PathComponents.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace quillmar {

namespace {

const QString mainDocumentName = QStringLiteral("main.json");
// No dot, as QFileInfo::suffix() returns only the part after the last dot.
const QString documentExtension = QStringLiteral("json");

// The path with every link followed: the deepest existing item resolved and
// the names below it, which do not exist, appended. None when a dangling link
// is on the way, as nothing tells where it would lead once created.
std::optional<QString> resolvedPath(const QString& path) {
    QString existing = QDir::cleanPath(path);
    QString rest;
    // Each turn moves the last name from existing to rest. With only /p/boards on disk,
    // /p/boards/a/x.json passes through rest "x.json" and "a/x.json", and the result is the
    // canonical form of /p/boards followed by /a/x.json.
    while (true) {
        const QFileInfo info(existing);
        if (info.exists()) {
            const QString resolved = info.canonicalFilePath();
            if (resolved.isEmpty()) {
                return std::nullopt;
            }
            return rest.isEmpty() ? resolved : resolved + QLatin1Char('/') + rest;
        }
        // exists() follows links and is false for a dangling one, so without this test the link
        // would pass for a plain missing name and its parent would decide.
        if (info.isSymLink()) {
            return std::nullopt;
        }
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) {
            return std::nullopt;
        }
        const QString name = existing.mid(slash + 1);
        rest = rest.isEmpty() ? name : name + QLatin1Char('/') + rest;
        existing.truncate(slash);
    }
}

KanbanBoardStoreError outsidePackage(const QString& path) {
    return KanbanBoardStoreError(KanbanBoardStoreError::Code::outsidePackage, path);
}

} // namespace

KanbanPackageLayout::KanbanPackageLayout(const QUrl& packageURL)
    : packagePath_(standardizedPath(packageURL))
    , boardsPath_(packagePath_ + QStringLiteral("/boards")) {}

bool KanbanPackageLayout::isValidIdentifier(const QString& id) {
    return !id.isEmpty() && !id.startsWith(QLatin1Char('.')) && !id.contains(QLatin1Char('/')) &&
           !id.contains(QLatin1Char('\\')) && !id.contains(QChar(u'\0'));
}

bool KanbanPackageLayout::itemExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString KanbanPackageLayout::mainDocumentPath() const {
    return packagePath_ + QLatin1Char('/') + mainDocumentName;
}

QString KanbanPackageLayout::cardConflictCopyPath() const {
    const QFileInfo package(packagePath_);
    // A name with nothing before its extension is used whole, so that the copy's name does not
    // begin with the space of " card.json".
    const QString board = deletingPathExtension(package.fileName());
    return package.path() + QLatin1Char('/') + (board.isEmpty() ? package.fileName() : board) +
           QStringLiteral(" card.json");
}

std::expected<QString, KanbanBoardStoreError>
KanbanPackageLayout::containerEntryPath(const QString& containerID) const {
    const QString path = boardsPath_ + QLatin1Char('/') + containerID;
    if (!isValidIdentifier(containerID)) {
        return std::unexpected(
            KanbanBoardStoreError(KanbanBoardStoreError::Code::invalidIdentifier, path));
    }
    return path;
}

std::expected<QString, KanbanBoardStoreError>
KanbanPackageLayout::containerPath(const QString& containerID) const {
    auto path = containerEntryPath(containerID);
    if (path && !resolvesInside(*path)) {
        return std::unexpected(outsidePackage(*path));
    }
    return path;
}

std::expected<QString, KanbanBoardStoreError>
KanbanPackageLayout::containerDocumentPath(const QString& containerID) const {
    auto folder = containerPath(containerID);
    if (folder) {
        *folder += QLatin1Char('/') + mainDocumentName;
    }
    return folder;
}

std::expected<QString, KanbanBoardStoreError>
KanbanPackageLayout::cardPath(const QString& containerID, const QString& cardID) const {
    const auto folder = containerPath(containerID);
    if (!folder) {
        return folder;
    }
    const QString path = *folder + QLatin1Char('/') + cardID + QStringLiteral(".json");
    // "main" would name the column's own document.
    if (!isValidIdentifier(cardID) || cardID == QStringLiteral("main")) {
        return std::unexpected(
            KanbanBoardStoreError(KanbanBoardStoreError::Code::invalidIdentifier, path));
    }
    // The folder was checked already, but the card file may itself be a link that leads elsewhere.
    if (!resolvesInside(path)) {
        return std::unexpected(outsidePackage(path));
    }
    return path;
}

bool KanbanPackageLayout::isWritableTarget(const QString& path) const {
    // cleanPath() collapses ".." before the text is compared: with the package at /p,
    // /p/boards/../x becomes /p/x and is refused. The slash after boardsPath_ excludes "boards"
    // itself and neighbours such as /p/boards2.
    const QString clean = QDir::cleanPath(path);
    return (clean == mainDocumentPath() || clean.startsWith(boardsPath_ + QLatin1Char('/'))) &&
           resolvesInside(clean);
}

const QString& KanbanPackageLayout::resolvedPackagePath() const {
    if (!resolvedPackagePath_) {
        // A failure is kept as an empty string and not tried again; resolvesInside() then refuses
        // every path for the life of this object.
        resolvedPackagePath_ = resolvedPath(packagePath_).value_or(QString());
    }
    return *resolvedPackagePath_;
}

// Both sides are resolved, so a package reached through a link still matches its own items. The
// added slash keeps /d/Work2 from counting as inside /d/Work; the package folder itself does
// count.
bool KanbanPackageLayout::resolvesInside(const QString& path) const {
    const QString& package = resolvedPackagePath();
    const auto resolved = resolvedPath(path);
    return !package.isEmpty() && resolved &&
           (*resolved == package || resolved->startsWith(package + QLatin1Char('/')));
}

QStringList KanbanPackageLayout::containerDirectories() const {
    QStringList result;
    const QFileInfoList entries =
        QDir(boardsPath_).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && resolvesInside(entry.filePath())) {
            result.append(entry.filePath());
        }
    }
    return result;
}

QStringList KanbanPackageLayout::containerIDsOnDisk() const {
    QStringList folders = containerDirectories();
    // Sorted first, as normalizedOrder() keeps the first of several equivalent names and would
    // otherwise pick by the order of the disk listing.
    sortByFileName(folders);
    QStringList ids;
    for (const QString& folder : folders) {
        ids.append(QFileInfo(folder).fileName());
    }
    return normalizedOrder(ids);
}

QStringList KanbanPackageLayout::cardIDsOnDisk(const QString& containerID) const {
    const auto folder = containerPath(containerID);
    if (!folder) {
        return {};
    }
    QStringList files;
    const QFileInfoList entries =
        QDir(*folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() == documentExtension && entry.fileName() != mainDocumentName) {
            files.append(entry.filePath());
        }
    }
    sortByFileName(files);
    QStringList ids;
    for (const QString& file : files) {
        // completeBaseName() drops only the last extension, so "a.b.json" gives "a.b", from which
        // cardPath() makes the same file name again.
        ids.append(QFileInfo(file).completeBaseName());
    }
    return normalizedOrder(ids);
}

QStringList KanbanPackageLayout::documentFiles() const {
    QStringList result;
    if (QFileInfo(mainDocumentPath()).isFile() && resolvesInside(mainDocumentPath())) {
        result.append(mainDocumentPath());
    }
    // QDirIterator would enter a linked start folder, so "boards" is checked beforehand. Linked
    // folders further down are not entered, as FollowSymlinks is not set.
    if (!resolvesInside(boardsPath_)) {
        return result;
    }
    // Hidden folders are not listed, so they are not entered either.
    QDirIterator entries(boardsPath_, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        if (entry.isFile() && entry.suffix() == documentExtension &&
            resolvesInside(entry.filePath())) {
            result.append(entry.filePath());
        }
    }
    return result;
}

void KanbanPackageLayout::sortByFileName(QStringList& paths) {
    std::ranges::stable_sort(paths, [](const QString& a, const QString& b) {
        return localizedStandardCompare(QFileInfo(a).fileName(), QFileInfo(b).fileName()) < 0;
    });
}

QStringList KanbanPackageLayout::normalizedOrder(const QStringList& order) {
    QStringList result;
    QSet<QString> seen;
    for (const QString& entry : order) {
        // Trimming comes before the validity check and the comparison: [" a ", "b", "a", ".c", ""]
        // gives ["a", "b"]. The key serves only to find repeats; the result holds the trimmed text
        // itself.
        QString id = kanbanTrimmed(entry);
        if (!isValidIdentifier(id)) {
            continue;
        }
        const QString key = kanbanTextKey(id);
        if (seen.contains(key)) {
            continue;
        }
        seen.insert(key);
        result.append(std::move(id));
    }
    return result;
}

} // namespace quillmar
