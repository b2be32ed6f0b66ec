/*
 * Hashes row identifiers and carries them through a move. The hash covers the same fields as the
 * defaulted equality, so equal identifiers hash alike.
 */
#include "sidebar/outline/SelectionIdentifier.h"

#include <QHash>

namespace quillmar {

size_t qHash(const SelectionIdentifier& identifier, size_t seed) noexcept {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, identifier.sectionID);
    seed = combine(seed, identifier.path);
    seed = combine(seed, identifier.isFolder);
    if (!identifier.matchKey) {
        // The 0 here and the 1 below keep a missing key apart from an empty one.
        return combine(seed, 0);
    }
    seed = combine(seed, 1);
    return combine(seed, *identifier.matchKey);
}

QString remappedPath(const QString& path, const QString& fromPath, const QString& toPath) {
    if (path == fromPath) {
        return toPath;
    }
    // The slash keeps siblings out: moving /a/Notes to /b/Notes changes /a/Notes/x.md to
    // /b/Notes/x.md but leaves /a/Notes2 alone.
    const QString prefix = fromPath + QLatin1Char('/');
    if (path.startsWith(prefix)) {
        return toPath + path.mid(fromPath.size());
    }
    return path;
}

SelectionIdentifier remapped(const SelectionIdentifier& identifier, const QString& fromPath,
                             const QString& toPath) {
    SelectionIdentifier result = identifier;
    result.path = remappedPath(identifier.path, fromPath, toPath);
    return result;
}

} // namespace quillmar
