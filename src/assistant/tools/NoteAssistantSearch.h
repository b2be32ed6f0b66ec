#pragma once

#include "assistant/tools/NoteAssistantFileType.h"
#include "assistant/tools/NoteAssistantPaths.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

namespace quillmar {

// The search of search_files: lines holding a plain text query in the
// sources' files, by the "rg" program when it can run, else by reading each
// file. Either way only files inside the roots whose type is wanted count,
// names beginning with "." are skipped, links are never followed out of the
// roots, and at most `limit` matches {"path", "type", "line", "preview"} are
// returned in the order found.
class NoteAssistantSearch {
public:
    struct Options {
        qsizetype limit = 100;
        qsizetype maxPreviewLength = 300;
        // The search path given to "/usr/bin/env" to find "rg"; none inherits ours.
        std::optional<QString> searchProgramPath;
        // How long a stopped "rg" may take to exit before it is killed.
        std::chrono::milliseconds terminationGrace{2000};
        // Whether the search is no longer wanted (its tool run was
        // cancelled): the program is then stopped. Unset: never.
        std::function<bool()> isCancelled;
    };

    NoteAssistantSearch(NoteAssistantSourceRoots roots, Options options);

    // The wanted types: every string that is a raw type value exactly; the
    // default (all but "folder") when none is.
    static QList<NoteAssistantFileType> searchFileTypes(const std::optional<QStringList>& names);
    // The program's file-name globs for the types.
    static QStringList searchGlobs(const QList<NoteAssistantFileType>& types);

    // The program's matches (case-sensitive, fixed string); none when the
    // program could not start or failed, so that the scan runs instead, or
    // when the search was cancelled. The program is always ended before this
    // returns.
    std::optional<QJsonArray> runTextSearch(const QString& query,
                                            const QList<NoteAssistantFileType>& types) const;
    // The matches found by reading each file (case-insensitive).
    QJsonArray scanForQuery(const QString& query, const QList<NoteAssistantFileType>& types) const;
    // One output line, the path ended by a NUL ("path\0line:text"), as a
    // match, or none.
    std::optional<QJsonObject> searchMatch(const QString& outputLine,
                                           const QList<NoteAssistantFileType>& types) const;
    // The line with "\n" made blanks, trimmed, cut to maxPreviewLength
    // user-perceived characters.
    QString preview(const QString& line) const;

private:
    QJsonObject match(const QString& path, NoteAssistantFileType type, qint64 line,
                      const QString& text) const;

    NoteAssistantSourceRoots roots_;
    Options options_;
};

} // namespace quillmar
