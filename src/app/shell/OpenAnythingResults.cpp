/*
 * Turns the search text into rows, either from the paths stored in the user defaults or from the
 * sections the SourceService filters. Both ways end in appendRow(), which drops files of other
 * types and works out the folder path. sourceContaining() links a URL to its source, both for
 * recent items and for location lines. Paths are standardized before they are compared, and
 * nothing is kept between calls.
 */
#include "app/shell/OpenAnythingResults.h"

#include "platform/core/UserDefaults.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/ItemNames.h"
#include "storage/PathComponents.h"
#include "storage/SectionModel.h"
#include "storage/Settings.h"
#include "storage/SourceService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace quillmar {

namespace {

QString loweredExtension(const QUrl& url) {
    return pathExtension(lastPathComponent(url)).toLower();
}

QStringList pathComponents(const QString& path) {
    // Skipping empty parts makes "/a//b/" the two components "a" and "b".
    return path.split(u'/', Qt::SkipEmptyParts);
}

std::shared_ptr<FileModel> fileOf(const TreeItem& item) {
    const auto* file = std::get_if<std::shared_ptr<FileModel>>(&item);
    return file ? *file : nullptr;
}

// A row for a file of a source, when its extension qualifies.
void appendRow(QList<OpenAnythingItem>& rows, const std::shared_ptr<FileModel>& file,
               const QString& name, const QString& sourcePath) {
    const QString type = loweredExtension(file->url());
    if (OpenAnythingResults::qualifies(type)) {
        rows.append({name, type, OpenAnythingResults::folderPath(file->url(), sourcePath), file});
    }
}

} // namespace

QList<OpenAnythingItem> OpenAnythingResults::rows(const QString& trimmedText) {
    return trimmedText.isEmpty() ? recentItems() : searchResults(trimmedText);
}

QList<OpenAnythingItem> OpenAnythingResults::searchResults(const QString& text) {
    QList<OpenAnythingItem> rows;
    for (const auto& section : SourceService::shared().filteredSections(text)) {
        for (const TreeItem& item : section->items()) {
            if (const auto file = fileOf(item)) {
                appendRow(rows, file, itemName(file->url()), section->path());
                continue;
            }
            // An item that is no file must be a folder here; std::get throws for any other kind.
            const auto& folder = std::get<std::shared_ptr<FolderModel>>(item);
            for (const auto& file : folder->allFiles()) {
                appendRow(rows, file, itemName(file->url()), section->path());
            }
        }
    }
    return rows;
}

QList<OpenAnythingItem> OpenAnythingResults::recentItems() {
    const QStringList paths = UserDefaults::standard()
                                  ->stringArrayForKey(Settings::Key::recentlyOpenedItems)
                                  .value_or(QStringList());
    QList<OpenAnythingItem> rows;
    for (const QString& path : paths) {
        // Standardized first, so that the existence check, the source lookup and the search in the
        // tree all use the same form of the path.
        const QUrl url = QUrl::fromLocalFile(standardizedPath(QUrl::fromLocalFile(path)));
        if (!QFileInfo::exists(url.toLocalFile())) {
            continue;
        }
        std::shared_ptr<FileModel> file;
        QString sourcePath;
        if (const auto source = sourceContaining(url)) {
            // A board package is a folder of the tree and is not found there.
            file = source->rootFolder()->findFile(url);
            sourcePath = source->path();
        }
        // Reached outside all sources, and also when the source's tree does not find the file. In
        // the second case sourcePath is already set, so the folder path is still relative to that
        // source.
        if (!file) {
            file = FileModel::create(url);
        }
        appendRow(rows, file, file->displayName(), sourcePath);
    }
    return rows;
}

bool OpenAnythingResults::qualifies(QStringView pathExtension) {
    // Lowers the text itself, so callers may pass "MD" as well.
    const QString lowered = pathExtension.toString().toLower();
    return lowered == u"md" || lowered == u"llm" || lowered == u"kanban";
}

QString OpenAnythingResults::itemName(const QUrl& url) {
    const QString last = lastPathComponent(url);
    if (const QString name = deletingPathExtension(last); !name.isEmpty()) {
        return name;
    }
    if (!last.isEmpty()) {
        return last;
    }
    //: Name of an item without a name
    return QCoreApplication::translate("OpenAnythingResults", "Untitled");
}

QString OpenAnythingResults::folderPath(const QUrl& url, const QString& sourcePath) {
    if (sourcePath.isEmpty()) {
        return {};
    }
    // path() drops the file's own name, leaving only its folder to compare.
    const QStringList folder = pathComponents(QFileInfo(standardizedPath(url)).path());
    const QStringList source = pathComponents(standardizedPath(QUrl::fromLocalFile(sourcePath)));
    // Counts the leading components both paths share. Each source component beyond them becomes a
    // "..", and the rest of the folder follows. A file in /notes/work/a with the source
    // /notes/home shares one component and gives "../work/a"; a file directly in the source's root
    // adds nothing and gives an empty path.
    qsizetype common = 0;
    while (common < folder.size() && common < source.size() &&
           folder.at(common) == source.at(common)) {
        ++common;
    }
    QStringList parts;
    for (qsizetype index = common; index < source.size(); ++index) {
        parts.append(QStringLiteral(".."));
    }
    parts.append(folder.mid(common));
    return parts.join(u'/');
}

std::shared_ptr<SectionModel> OpenAnythingResults::sourceContaining(const QUrl& url) {
    const QString path = standardizedPath(url);
    std::shared_ptr<SectionModel> found;
    // Below every real length, so the first source that matches is taken.
    qsizetype foundLength = -1;
    for (const auto& section : SourceService::shared().orderedSections()) {
        if (section->path().isEmpty()) {
            continue;
        }
        const QString sourcePath = standardizedPath(QUrl::fromLocalFile(section->path()));
        // The added slash keeps a source /notes from claiming /notes-old/a.md. It also means that
        // a source's own folder does not count as inside it.
        if (path.startsWith(sourcePath + u'/') && sourcePath.size() > foundLength) {
            found = section;
            foundLength = sourcePath.size();
        }
    }
    return found;
}

QString OpenAnythingResults::locationText(const OpenAnythingItem& item) {
    const auto file = fileOf(item.item);
    if (!file) {
        return item.folderPath;
    }
    // The source is looked up from the file's URL, as the item carries only the folder path and
    // not the source's name.
    if (const auto source = sourceContaining(file->url())) {
        return item.folderPath.isEmpty() ? source->name()
                                         : source->name() + QStringLiteral(" › ") + item.folderPath;
    }
    return abbreviatingWithTilde(QFileInfo(standardizedPath(file->url())).path());
}

QString OpenAnythingResults::abbreviatingWithTilde(const QString& path) {
    const QString home = QDir::homePath();
    if (path == home) {
        return QStringLiteral("~");
    }
    // With the home folder /home/user, the slash keeps /home/user2 unshortened. The cut leaves the
    // slash in place, so /home/user/a becomes "~/a".
    if (path.startsWith(home + u'/')) {
        return u'~' + path.sliced(home.size());
    }
    return path;
}

} // namespace quillmar
