#include "assistant/tools/NoteAssistantPaths.h"

#include <QDir>
#include <QFileInfo>

namespace quillmar {

QString standardizedFilePath(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString expandingTilde(const QString& path) {
    if (path == u"~" || path.startsWith(u"~/")) {
        return QDir::homePath() + path.sliced(1);
    }
    return path;
}

QString parentFilePath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.first(slash);
}

QString lastFilePathComponent(const QString& path) {
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

bool itemExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool isExistingDirectory(const QString& path) {
    return QFileInfo(path).isDir();
}

bool pathIsAtOrBelow(const QString& path, const QString& folder) {
    if (path == folder) {
        return true;
    }
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return path.startsWith(prefix);
}

std::optional<QString> resolvedFilePath(const QString& path) {
    const QString standardized = standardizedFilePath(path);
    QString existing = standardized;
    while (existing != u"/" && !itemExists(existing)) {
        existing = parentFilePath(existing);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty()) {
        return std::nullopt;
    }
    QString rest = standardized.sliced(existing.size());
    if (rest.startsWith(u'/')) {
        rest.remove(0, 1);
    }
    if (rest.isEmpty()) {
        return canonical;
    }
    return canonical.endsWith(u'/') ? canonical + rest : canonical + u'/' + rest;
}

NoteAssistantSourceRoots::NoteAssistantSourceRoots(const QStringList& sourcePaths) {
    for (const QString& path : sourcePaths) {
        paths_.append(resolvedFilePath(path).value_or(standardizedFilePath(path)));
        sourcePaths_.append(standardizedFilePath(path));
    }
}

QString NoteAssistantSourceRoots::libraryPath(const QString& path) const {
    // The innermost root wins when sources are nested.
    qsizetype best = -1;
    for (qsizetype index = 0; index < paths_.size(); ++index) {
        if (pathIsAtOrBelow(path, paths_[index]) &&
            (best < 0 || paths_[index].size() > paths_[best].size())) {
            best = index;
        }
    }
    if (best < 0) {
        return path;
    }
    const QString rest = path.sliced(paths_[best].size());
    if (rest.isEmpty()) {
        return sourcePaths_[best];
    }
    const QString prefix = sourcePaths_[best];
    return prefix.endsWith(u'/') && rest.startsWith(u'/') ? prefix + rest.sliced(1) : prefix + rest;
}

bool NoteAssistantSourceRoots::contains(const QString& path) const {
    const auto resolved = resolvedFilePath(path);
    if (!resolved) {
        return false;
    }
    for (const QString& root : paths_) {
        if (pathIsAtOrBelow(*resolved, root)) {
            return true;
        }
    }
    return false;
}

std::optional<QString>
NoteAssistantSourceRoots::resolvedInput(const std::optional<QString>& path) const {
    if (!path) {
        return std::nullopt;
    }
    const QString trimmed = path->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return resolvedFilePath(expandingTilde(trimmed));
}

std::optional<QString>
NoteAssistantSourceRoots::resolvedExistingPath(const std::optional<QString>& path) const {
    const auto resolved = resolvedInput(path);
    if (!resolved || !contains(*resolved) || !QFileInfo::exists(*resolved)) {
        return std::nullopt;
    }
    return resolved;
}

std::optional<QString>
NoteAssistantSourceRoots::resolvedNewPath(const std::optional<QString>& path) const {
    const auto resolved = resolvedInput(path);
    if (!resolved || !contains(parentFilePath(*resolved))) {
        return std::nullopt;
    }
    return resolved;
}

std::optional<QString>
NoteAssistantSourceRoots::resolvedDestinationPath(const std::optional<QString>& path,
                                                  const QString& sourcePath) const {
    auto resolved = resolvedInput(path);
    if (!resolved) {
        return std::nullopt;
    }
    if (isExistingDirectory(*resolved)) {
        resolved = *resolved + u'/' + lastFilePathComponent(sourcePath);
    }
    if (!contains(parentFilePath(*resolved))) {
        return std::nullopt;
    }
    return resolved;
}

} // namespace quillmar
