#pragma once

#include "storage/DirectoryListing.h"
#include "storage/TreeItem.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <expected>
#include <memory>
#include <optional>
#include <unordered_set>

namespace quillmar {

// One folder of a source, listed lazily into tree items in display order
// (folders, kanban packages, files; see listDirectory()). It finds items by
// URL, filters by name for quick open, and records which folders the user
// expanded, process-wide and in the state store. Always shared (create()).
//
// A folder is listed at most once while it stays loaded; fresh contents come
// from fresh folder objects. A kanban package below the root is a leaf. Walks
// over the tree (allFiles(), filtered(), loadExpandedContents()) skip a
// directory they already visited, so a symbolic link that points back up the
// tree neither hangs nor crashes them.
//
// Used on the main thread; a source's root folder may be built and loaded on
// a background thread before it is handed to the main thread.
class FolderModel : public std::enable_shared_from_this<FolderModel> {
    struct Passkey {};

public:
    static std::shared_ptr<FolderModel> create(QUrl url, QList<TreeItem> items, bool isRoot,
                                               bool isLoaded);
    FolderModel(Passkey, QUrl url, QList<TreeItem> items, bool isRoot, bool isLoaded);

    const QUrl& url() const { return url_; }
    const QList<TreeItem>& items() const { return items_; }
    bool isRoot() const { return isRoot_; }
    bool isLoaded() const { return isLoaded_; }

    // Lists the directory into items() unless already loaded. A folder that
    // cannot be listed is loaded with no items.
    void load();
    // Every file below the folder, depth first in display order; a kanban
    // package below the root is one file of its own URL.
    QList<std::shared_ptr<FileModel>> allFiles();
    // A loaded copy holding only the items whose names contain query (already
    // lower-case): a matching child folder whole (the same object), else its
    // own filtered copy, and matching files. Null when nothing matches.
    std::shared_ptr<FolderModel> filtered(const QString& query);
    // The file or folder at url at any depth (this folder included for
    // findFolder(), without listing it); null outside the tree. Lists only
    // the folders that url lies under.
    std::shared_ptr<FileModel> findFile(const QUrl& url);
    std::shared_ptr<FolderModel> findFolder(const QUrl& url);

    // True for a root; otherwise whether the expansion map holds the folder.
    bool isExpanded() const;
    // Loads the folder unless it is loaded already and then, recursively, its
    // expanded subfolders.
    void loadExpandedContents();
    // loadExpandedContents(); with saveState, a folder that is no root is
    // recorded as expanded and the map persisted.
    void expand(bool saveState);

    // "Data" for a root; a kanban package's name without extension; else the
    // folder's name. Empty gives "Untitled".
    QString displayName() const;
    // The display name without a leading emoji (that one character only).
    QString nameWithoutEmoji() const;

    // Renames the folder on disk from a typed name, keeping its leading emoji
    // unless the name brings its own. Nothing for a root folder.
    std::expected<void, QString> rename(const QString& name);
    // Renames the folder to emoji followed by its name without emoji; none
    // removes the emoji. Nothing for a root folder.
    std::expected<void, QString> setEmoji(const std::optional<QString>& emoji);
    // Renames the folder's directory to the first free form of name (a board
    // keeps its ".kanban" extension), carries every record of it and below it
    // to the new path, and then posts "SourceListUpdated" with this folder
    // and the old and new URLs. An unchanged name only posts, without user
    // info. A name that would hide the folder (itemNameRefusal()) and a failed
    // move change nothing; the error, the user's message, is logged too. The
    // folder is listed again at its next use. Main thread; nothing for a root
    // folder.
    std::expected<void, QString> applyName(const QString& name);

    // The process-wide map from standardized folder path to true for every
    // expanded folder. Read from the state store on first use. Thread safe.
    static QHash<QString, bool> folderExpansion();
    // Replaces the map in memory; persistExpansionState() saves it.
    static void setFolderExpansion(QHash<QString, bool> expansion);
    // Keeps only entries that are true and name an existing directory, and
    // saves the map to the state store.
    static void persistExpansionState();
    // After the item at from moved to to: re-keys the expansion of from and of
    // every folder below it, persists the map and moves the file states.
    static void moveExpansionState(const QUrl& from, const QUrl& to);
    // Drops the map from memory; the next use reads the state store again, as
    // a new process does.
    static void forgetFolderExpansion();

private:
    using VisitedDirectories = std::unordered_set<DirectoryIdentity, DirectoryIdentityHash>;

    bool isKanbanPackage() const;
    // Loads the folder and reports whether this walk meets its directory for
    // the first time.
    bool loadForWalk(VisitedDirectories& visited);
    void collectFiles(QList<std::shared_ptr<FileModel>>& files, VisitedDirectories& visited);
    std::shared_ptr<FolderModel> filtered(const QString& query, VisitedDirectories& visited);
    void loadExpandedContents(const QHash<QString, bool>& expansion, VisitedDirectories& visited);

    QUrl url_;
    QList<TreeItem> items_;
    bool isRoot_ = false;
    bool isLoaded_ = false;
    // Whether the folder is one of its source's own, reached from the root
    // without a folder link (which may lead outside every source): only there
    // does a listing clear away what killed saves left behind.
    bool isOwnFolderOfSource_ = false;
    std::optional<DirectoryIdentity> directory_;
};

} // namespace quillmar

Q_DECLARE_METATYPE(quillmar::FolderModel*)
