/*
 * Matches a note to a source by comparing path text, then derives link search folders and the
 * place for new notes from that match. Both sides pass through standardizedPath first, because
 * differently spelled paths would not match. No state is kept between calls, and the section
 * pointers must not be null.
 */
#include "documents/LinkedNoteFolders.h"

#include "storage/ItemNames.h"
#include "storage/SectionModel.h"

#include <QDir>
#include <QFileInfo>

namespace quillmar {

namespace {

QString sourcePath(const SectionModel& section) {
    return standardizedPath(QUrl::fromLocalFile(section.path()));
}

bool isAtOrBelow(const QString& path, const QString& folder) {
    // The added slash keeps "/notes2/a.md" from counting as inside "/notes".
    return path == folder || path.startsWith(folder + u'/');
}

} // namespace

std::optional<QUrl> LinkedNoteFolders::sourceRootURL(const std::optional<QUrl>& note,
                                                     const Sections& sections) {
    if (!note) {
        return std::nullopt;
    }
    const QString notePath = standardizedPath(*note);
    // With nested sources list order decides, not depth: for "/n" before "/n/sub", the note
    // "/n/sub/a.md" gets "/n".
    for (const auto& section : sections) {
        const QString root = sourcePath(*section);
        if (isAtOrBelow(notePath, root)) {
            return QUrl::fromLocalFile(root);
        }
    }
    return std::nullopt;
}

QStringList LinkedNoteFolders::linkSearchRoots(const std::optional<QUrl>& note,
                                               const Sections& sections) {
    if (const auto root = sourceRootURL(note, sections)) {
        return {root->toLocalFile()};
    }
    QStringList roots;
    for (const auto& section : sections) {
        roots.append(sourcePath(*section));
    }
    return roots;
}

QUrl LinkedNoteFolders::folderForNewLinkedNote(const std::optional<QUrl>& note,
                                               const Sections& sections) {
    if (!note) {
        return sections.isEmpty() ? QUrl::fromLocalFile(QDir::homePath())
                                  : QUrl::fromLocalFile(sourcePath(*sections.front()));
    }
    const QString folder =
        standardizedPath(QUrl::fromLocalFile(QFileInfo(note->toLocalFile()).path()));
    const auto root = sourceRootURL(note, sections);
    if (!root) {
        return QUrl::fromLocalFile(folder);
    }
    // A source that is the note itself, say "/n/a", gives the folder "/n", which lies above it and
    // fails the first test. A folder gone from disk fails the second.
    if (isAtOrBelow(folder, standardizedPath(*root)) && QFileInfo(folder).isDir()) {
        return QUrl::fromLocalFile(folder);
    }
    return *root;
}

} // namespace quillmar
