#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quillmar {

// Path helpers of the assistant tools. Paths are plain absolute file-system
// paths (the tools exchange paths, not URLs, with the model).

// The path made absolute against the working directory, with "." and ".."
// removed and no trailing "/". Symbolic links are left alone.
QString standardizedFilePath(const QString& path);
// A leading "~" (alone or before "/") replaced by the user's home folder.
QString expandingTilde(const QString& path);
// The standardized path with every symbolic link resolved: the longest part
// that exists is resolved on disk and the rest, which does not exist, is
// appended. None when that part cannot be resolved (a dangling link), so that
// a new item can never be created through a link that points elsewhere.
std::optional<QString> resolvedFilePath(const QString& path);
// The path without its last component; "/" for items in the root folder.
QString parentFilePath(const QString& path);
// The last component of a standardized path.
QString lastFilePathComponent(const QString& path);
// Whether anything, a dangling symbolic link included, is at path.
bool itemExists(const QString& path);
// Whether path is an existing directory (symbolic links followed).
bool isExistingDirectory(const QString& path);
// Whether path equals folder or lies below it (both already standardized).
bool pathIsAtOrBelow(const QString& path, const QString& folder);

// The folders of the sources the assistant may see, standardized and with
// links resolved. Every path a tool takes is resolved the same way before it
// is tested, so a path that passes through a link pointing out of the sources
// is outside them.
class NoteAssistantSourceRoots {
public:
    NoteAssistantSourceRoots() = default;
    explicit NoteAssistantSourceRoots(const QStringList& sourcePaths);

    // The roots, resolved, in source order.
    const QStringList& paths() const { return paths_; }

    // The path as the rest of the application keys it: a resolved path below
    // a root gets that source's folder as written in the source list (only
    // standardized), so records, pins and open documents of a source reached
    // through a link are found. Other paths are returned unchanged.
    QString libraryPath(const QString& path) const;

    // Whether the path, with its links resolved, is a root or lies below one.
    // With no roots nothing is inside.
    bool contains(const QString& path) const;

    // An existing item inside the roots: trimmed of white space and line
    // breaks, "~" expanded, standardized, links resolved. None for no path, a
    // blank one, a missing item or one outside the roots.
    std::optional<QString> resolvedExistingPath(const std::optional<QString>& path) const;
    // A path that need not exist yet, resolved the same way, whose parent
    // folder lies inside the roots.
    std::optional<QString> resolvedNewPath(const std::optional<QString>& path) const;
    // A move's destination: resolved as a new path, except that an existing
    // directory gets the source's last component appended first.
    std::optional<QString> resolvedDestinationPath(const std::optional<QString>& path,
                                                   const QString& sourcePath) const;

private:
    std::optional<QString> resolvedInput(const std::optional<QString>& path) const;

    QStringList paths_;
    // The source folders as written, standardized; parallel to paths_.
    QStringList sourcePaths_;
};

} // namespace quillmar
