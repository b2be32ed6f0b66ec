#pragma once

#include "kanban/KanbanBoardStoreError.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <expected>
#include <optional>

namespace quillmar {

// Where the documents of one board package live, and the listings of its
// folders. Identifiers become path components only after isValidIdentifier(),
// and every path handed out lies inside the package: "main.json" at its top
// or an item below its "boards" folder, also once symbolic links on the way
// are followed (a link that leads out of the package, "boards" included, is
// refused with `outsidePackage`).
class KanbanPackageLayout {
public:
    explicit KanbanPackageLayout(const QUrl& packageURL);

    // An identifier names exactly one item inside its folder: not empty, no
    // "/", "\" or NUL, and no leading dot (which also excludes "." and "..").
    static bool isValidIdentifier(const QString& id);
    // Whether anything is at path, a dangling symbolic link included.
    static bool itemExists(const QString& path);

    const QString& packagePath() const { return packagePath_; }
    const QString& boardsPath() const { return boardsPath_; }
    QString mainDocumentPath() const;

    // The name the conflict copies of the package's cards are kept under
    // ("<board> card.json", to which the conflict copy adds its time): beside
    // the package, in the folder the sidebar shows the board in, where the
    // board never reads them as cards.
    QString cardConflictCopyPath() const;

    // The column's folder as named in "boards", whether or not it is a link.
    std::expected<QString, KanbanBoardStoreError>
    containerEntryPath(const QString& containerID) const;
    // The column's folder, refused when it leads out of the package.
    std::expected<QString, KanbanBoardStoreError> containerPath(const QString& containerID) const;
    std::expected<QString, KanbanBoardStoreError>
    containerDocumentPath(const QString& containerID) const;
    std::expected<QString, KanbanBoardStoreError> cardPath(const QString& containerID,
                                                           const QString& cardID) const;

    // Whether a path is one the store may write or delete: the package's
    // "main.json" or an item strictly below "boards", and inside the package
    // once links are followed.
    bool isWritableTarget(const QString& path) const;
    // Whether the item at path, every symbolic link on the way followed (its
    // own included), lies in the package. For an item that does not exist
    // yet its deepest existing folder decides, as the rest can only be plain
    // names below it; a dangling link never does.
    bool resolvesInside(const QString& path) const;

    // The column folders under "boards", hidden ones and those leading out of
    // the package skipped, unsorted; empty when the folder cannot be listed.
    QStringList containerDirectories() const;
    // The column folders' names in file-browser order, normalized.
    QStringList containerIDsOnDisk() const;
    // The card files of a column (".json", not "main.json", not hidden) as
    // identifiers in file-browser order, normalized.
    QStringList cardIDsOnDisk(const QString& containerID) const;
    // "main.json" when it exists, then every ".json" file at any depth below
    // "boards", hidden files and folders and files leading out of the package
    // skipped.
    QStringList documentFiles() const;

    // Sorts paths by their last component as a file browser does: case
    // ignored, runs of digits by value. Stable.
    static void sortByFileName(QStringList& paths);
    // Trimmed identifiers in order, without blank, repeated (by canonical
    // equivalence, the first wins) and invalid ones.
    static QStringList normalizedOrder(const QStringList& order);

private:
    // The package's own path with links followed, made once.
    const QString& resolvedPackagePath() const;

    QString packagePath_;
    mutable std::optional<QString> resolvedPackagePath_;
    QString boardsPath_;
};

} // namespace quillmar
