/*
 * Builds a folder tree on demand and keeps a process-wide record of expanded folders beside it.
 * load() turns a directory listing into child objects that are themselves unlisted, and the
 * searches and walks call it as they descend. Each walk passes one set of directory identities
 * down its recursion, which is how it notices a directory it has met before. The expansion map
 * lies behind a single mutex and is keyed by standardized path, so a moved folder has to be
 * re-keyed. expand() and moveExpansionState() change it in memory and then have
 * persistExpansionState() write it.
 */
#include "storage/FolderModel.h"

#include "platform/core/NotificationCenter.h"
#include "storage/ApplicationStateStore.h"
#include "storage/EmojiNames.h"
#include "storage/FileModel.h"
#include "storage/ItemNames.h"
#include "storage/ItemRename.h"
#include "storage/Notifications.h"
#include "storage/PathComponents.h"

#include <mutex>
#include <utility>

namespace quillmar {

namespace {

// The expansion map, shared by the main thread and a background root load.
struct ExpansionState {
    std::mutex mutex;
    // Without a value until first use, which differs from an empty map: only the former makes
    // loaded() read the store.
    std::optional<QHash<QString, bool>> map;

    // Call with the mutex held.
    QHash<QString, bool>& loaded() {
        if (!map) {
            map = ApplicationStateStore::folderExpansion();
        }
        return *map;
    }
};

ExpansionState& expansionState() {
    static ExpansionState state;
    return state;
}

QString untitledIfEmpty(const QString& name) {
    return name.isEmpty() ? QStringLiteral("Untitled") : name;
}

} // namespace

// std::make_shared needs a public constructor, hence the Passkey argument; the shared ownership is
// what lets findFolder() return shared_from_this().
std::shared_ptr<FolderModel> FolderModel::create(QUrl url, QList<TreeItem> items, bool isRoot,
                                                 bool isLoaded) {
    return std::make_shared<FolderModel>(Passkey{}, std::move(url), std::move(items), isRoot,
                                         isLoaded);
}

// A root counts as its source's own folder from the start; for a listed child, the parent's load()
// sets the flag after creation.
FolderModel::FolderModel(Passkey, QUrl url, QList<TreeItem> items, bool isRoot, bool isLoaded)
    : url_(std::move(url))
    , items_(std::move(items))
    , isRoot_(isRoot)
    , isLoaded_(isLoaded)
    , isOwnFolderOfSource_(isRoot) {}

bool FolderModel::isKanbanPackage() const {
    return !isRoot_ && hasKanbanExtension(lastPathComponent(url_)) && isDirectory(url_);
}

void FolderModel::load() {
    if (isLoaded_) {
        return;
    }
    // Set before the listing, so a package or a failed listing also counts as loaded and is not
    // tried again until applyName() clears the flag.
    isLoaded_ = true;
    items_.clear();
    if (isKanbanPackage()) {
        return;
    }
    DirectoryListing listing = listDirectory(
        url_, isOwnFolderOfSource_ ? LeftWriteTemporaries::settle : LeftWriteTemporaries::keep);
    directory_ = listing.identity;
    items_.reserve(static_cast<qsizetype>(listing.entries.size()));
    for (DirectoryEntry& entry : listing.entries) {
        if (entry.kind == DirectoryEntryKind::File) {
            auto file = FileModel::create(std::move(entry.url));
            if (entry.undecodableNativePath) {
                file->setUndecodableNativePath(std::move(*entry.undecodableNativePath));
            }
            items_.append(std::move(file));
        } else {
            auto folder = create(std::move(entry.url), {}, false, false);
            // The flag passes down only through real folders: below a link it stays false for the
            // whole subtree, and load() there asks to keep the temporaries.
            folder->isOwnFolderOfSource_ = isOwnFolderOfSource_ && !entry.isLink;
            items_.append(std::move(folder));
        }
    }
}

// insert() reports false for an identity already in the set. A folder without an identity, such as
// a filtered copy, passes as new each time.
bool FolderModel::loadForWalk(VisitedDirectories& visited) {
    load();
    return !directory_ || visited.insert(*directory_).second;
}

QList<std::shared_ptr<FileModel>> FolderModel::allFiles() {
    QList<std::shared_ptr<FileModel>> files;
    VisitedDirectories visited;
    collectFiles(files, visited);
    return files;
}

void FolderModel::collectFiles(QList<std::shared_ptr<FileModel>>& files,
                               VisitedDirectories& visited) {
    // Tested before loading, since a package loads with no items and would otherwise vanish from
    // the result.
    if (isKanbanPackage()) {
        files.append(FileModel::create(url_));
        return;
    }
    if (!loadForWalk(visited)) {
        return;
    }
    for (const TreeItem& item : items_) {
        if (const auto* folder = std::get_if<std::shared_ptr<FolderModel>>(&item)) {
            (*folder)->collectFiles(files, visited);
        } else {
            files.append(std::get<std::shared_ptr<FileModel>>(item));
        }
    }
}

std::shared_ptr<FolderModel> FolderModel::filtered(const QString& query) {
    VisitedDirectories visited;
    return filtered(query, visited);
}

std::shared_ptr<FolderModel> FolderModel::filtered(const QString& query,
                                                   VisitedDirectories& visited) {
    if (!loadForWalk(visited)) {
        return nullptr;
    }
    QList<TreeItem> hits;
    for (const TreeItem& item : items_) {
        if (const auto* folder = std::get_if<std::shared_ptr<FolderModel>>(&item)) {
            // A folder whose name matches is taken without being listed; only the others are
            // searched inside. With the query "plan", a folder "Plans" is a hit itself, while
            // "Work" survives only as a copy around a match such as a file shown as "Plan B".
            if ((*folder)->displayName().toLower().contains(query)) {
                hits.append(item);
            } else if (auto copy = (*folder)->filtered(query, visited)) {
                hits.append(std::move(copy));
            }
        } else if (std::get<std::shared_ptr<FileModel>>(item)->displayName().toLower().contains(
                       query)) {
            hits.append(item);
        }
    }
    if (hits.isEmpty()) {
        return nullptr;
    }
    // Marked as loaded, because load() would otherwise replace the hits with the full listing.
    return create(url_, std::move(hits), isRoot_, true);
}

std::shared_ptr<FileModel> FolderModel::findFile(const QUrl& url) {
    load();
    const QString path = standardizedPath(url);
    for (const TreeItem& item : items_) {
        if (const auto* file = std::get_if<std::shared_ptr<FileModel>>(&item)) {
            if (standardizedPath((*file)->url()) == path) {
                return *file;
            }
        }
    }
    for (const TreeItem& item : items_) {
        if (const auto* folder = std::get_if<std::shared_ptr<FolderModel>>(&item)) {
            // The added slash keeps siblings apart: "/d/Notes2/a" does not lie under "/d/Notes".
            if (path.startsWith(standardizedPath((*folder)->url()) + u'/')) {
                if (auto found = (*folder)->findFile(url)) {
                    return found;
                }
            }
        }
    }
    return nullptr;
}

std::shared_ptr<FolderModel> FolderModel::findFolder(const QUrl& url) {
    const QString path = standardizedPath(url);
    if (path == standardizedPath(url_)) {
        return shared_from_this();
    }
    load();
    for (const TreeItem& item : items_) {
        const auto* folder = std::get_if<std::shared_ptr<FolderModel>>(&item);
        if (!folder) {
            continue;
        }
        const QString folderPath = standardizedPath((*folder)->url());
        if (folderPath == path) {
            return *folder;
        }
        if (path.startsWith(folderPath + u'/')) {
            if (auto found = (*folder)->findFolder(url)) {
                return found;
            }
        }
    }
    return nullptr;
}

bool FolderModel::isExpanded() const {
    if (isRoot_) {
        return true;
    }
    ExpansionState& state = expansionState();
    const std::lock_guard lock(state.mutex);
    return state.loaded().contains(standardizedPath(url_));
}

void FolderModel::loadExpandedContents() {
    VisitedDirectories visited;
    // Works on a copy of the map, so the mutex is not held while directories are listed.
    loadExpandedContents(folderExpansion(), visited);
}

void FolderModel::loadExpandedContents(const QHash<QString, bool>& expansion,
                                       VisitedDirectories& visited) {
    // isLoaded_ has to be tested before loadForWalk(), which sets it. A folder loaded earlier ends
    // the descent here, its subfolders included.
    if (isLoaded_ || !loadForWalk(visited)) {
        return;
    }
    for (const TreeItem& item : items_) {
        if (const auto* folder = std::get_if<std::shared_ptr<FolderModel>>(&item)) {
            if ((*folder)->isRoot_ || expansion.contains(standardizedPath((*folder)->url()))) {
                (*folder)->loadExpandedContents(expansion, visited);
            }
        }
    }
}

void FolderModel::expand(bool saveState) {
    loadExpandedContents();
    if (!saveState || isRoot_) {
        return;
    }
    {
        // This scope ends the lock before persistExpansionState() takes the same mutex, which is
        // not recursive and would deadlock.
        ExpansionState& state = expansionState();
        const std::lock_guard lock(state.mutex);
        state.loaded().insert(standardizedPath(url_), true);
    }
    persistExpansionState();
}

QString FolderModel::displayName() const {
    if (isRoot_) {
        return QStringLiteral("Data");
    }
    const QString name = lastPathComponent(url_);
    return untitledIfEmpty(isKanbanPackage() ? deletingPathExtension(name) : name);
}

QString FolderModel::nameWithoutEmoji() const {
    QString name = displayName();
    if (isRoot_) {
        return name;
    }
    // A name that is nothing but the emoji is empty after this and becomes "Untitled".
    if (const auto emoji = leadingEmoji(name)) {
        name.remove(0, emoji->size());
    }
    return untitledIfEmpty(name);
}

std::expected<void, QString> FolderModel::rename(const QString& name) {
    if (isRoot_) {
        return {};
    }
    QString cleaned = sanitizedItemName(name, QStringLiteral("Untitled"));
    // Checked on the cleaned name, the one that will be used. If it brings no emoji, the old one
    // goes directly in front, with no separator added.
    if (!leadingEmoji(cleaned)) {
        if (const auto emoji = leadingEmoji(displayName())) {
            cleaned.prepend(*emoji);
        }
    }
    return applyName(cleaned);
}

std::expected<void, QString> FolderModel::setEmoji(const std::optional<QString>& emoji) {
    if (isRoot_) {
        return {};
    }
    const QString cleaned = sanitizedItemName(nameWithoutEmoji(), QStringLiteral("Untitled"));
    return applyName(emoji ? *emoji + cleaned : cleaned);
}

std::expected<void, QString> FolderModel::applyName(const QString& name) {
    if (isRoot_) {
        return {};
    }
    // The name comes without the extension, which displayName() cuts off, so a package's is handed
    // over separately. This is asked before the move, while url_ still names the directory.
    const QString extension = isKanbanPackage() ? QStringLiteral("kanban") : QString();
    const auto target = renameItemInPlace(url_, name, extension, true);
    if (!target) {
        return std::unexpected(target.error());
    }
    const QUrl from = std::exchange(url_, *target);
    // The listed children hold URLs under the old path, so a real move makes the listing stale.
    if (from != url_) {
        isLoaded_ = false;
    }
    postItemRenamed(QVariant::fromValue(this), from, url_);
    return {};
}

QHash<QString, bool> FolderModel::folderExpansion() {
    ExpansionState& state = expansionState();
    const std::lock_guard lock(state.mutex);
    return state.loaded();
}

void FolderModel::setFolderExpansion(QHash<QString, bool> expansion) {
    ExpansionState& state = expansionState();
    const std::lock_guard lock(state.mutex);
    state.map = std::move(expansion);
}

void FolderModel::persistExpansionState() {
    ExpansionState& state = expansionState();
    const std::lock_guard lock(state.mutex);
    QHash<QString, bool> kept;
    const QHash<QString, bool>& current = state.loaded();
    for (auto entry = current.cbegin(); entry != current.cend(); ++entry) {
        if (entry.value() && isDirectory(QUrl::fromLocalFile(entry.key()))) {
            kept.insert(entry.key(), true);
        }
    }
    state.map = kept;
    // Saved under the lock, so that concurrent persists reach the file in the
    // order they changed the map.
    ApplicationStateStore::saveFolderExpansion(kept);
}

// Call it after the item has moved on disk: persistExpansionState() drops paths that are no
// directory, and the new keys would be lost if the target did not exist yet.
void FolderModel::moveExpansionState(const QUrl& from, const QUrl& to) {
    {
        ExpansionState& state = expansionState();
        const std::lock_guard lock(state.mutex);
        QHash<QString, bool> moved;
        const QHash<QString, bool>& current = state.loaded();
        for (auto entry = current.cbegin(); entry != current.cend(); ++entry) {
            // Moving "/d/A" to "/d/B" turns the key "/d/A/x" into "/d/B/x"; a key for which there
            // is no rebased URL stays as it is.
            const auto rebased = rebasedUrl(QUrl::fromLocalFile(entry.key()), from, to);
            moved.insert(rebased ? standardizedPath(*rebased) : entry.key(), true);
        }
        state.map = std::move(moved);
    }
    persistExpansionState();
    ApplicationStateStore::moveFileStates(from, to);
}

void FolderModel::forgetFolderExpansion() {
    ExpansionState& state = expansionState();
    const std::lock_guard lock(state.mutex);
    // Changes not persisted before this are lost.
    state.map.reset();
}

} // namespace quillmar
