#include "kanban/KanbanCloudDownloads.h"

#include "storage/ICloudPlaceholders.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QUrl>

namespace quillmar {

namespace {

// Every item of the folder, placeholders standing for the files they hold
// back; asks for each missing one and says whether there was any.
bool folderNeedsDownload(const QString& folder) {
    const auto items = contentsResolvingICloudPlaceholders(QUrl::fromLocalFile(folder));
    bool needed = false;
    for (const QUrl& item : items.value_or(QList<QUrl>())) {
        needed = startICloudDownloadIfNeeded(item) || needed;
    }
    return needed;
}

} // namespace

bool packageNeedsCloudDownload(const QString& packagePath) {
    const QUrl package = QUrl::fromLocalFile(packagePath);
    if (!QFileInfo::exists(packagePath)) {
        return startICloudDownloadIfNeeded(package);
    }
    bool needed = false;
    for (const QString& name : {QStringLiteral("main.json"), QStringLiteral("boards")}) {
        needed =
            startICloudDownloadIfNeeded(QUrl::fromLocalFile(packagePath + u'/' + name)) || needed;
    }
    const QString boards = packagePath + QStringLiteral("/boards");
    if (!QFileInfo(boards).isDir()) {
        return needed;
    }
    needed = folderNeedsDownload(boards) || needed;
    // Hidden folders are not listed, so they are not entered either.
    QDirIterator folders(boards, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (folders.hasNext()) {
        needed = folderNeedsDownload(folders.next()) || needed;
    }
    return needed;
}

} // namespace quillmar
