#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

namespace quillmar {

// Small interface state that survives a restart: the folded headings of each
// note with the time it was last shown ("file_states.json"), and which
// sidebar sections and folders are expanded ("source_states.json"). Both live
// in the application's "Cache" folder as pretty-printed JSON with sorted keys,
// written atomically off the calling thread (BackgroundFileWriter::shared()):
// the state in memory is the truth at once, and the files follow it. Each
// file is read at most once per process; changes made to them by others
// meanwhile are overwritten by the next write.
//
// Files and folders are keyed by the standardized path of their URL. Any
// thread may call any operation; one process-wide lock guards the state and
// both files. Failed writes are logged; the state in memory keeps the change,
// and a failed write of the file states is retried at the next change of them,
// even one that changes nothing.
class ApplicationStateStore {
public:
    ApplicationStateStore() = delete;

    struct FileItemState {
        // Ids of the folded headings, each mapped to true.
        QHash<QString, bool> headers;
        // Seconds since 1970 when the note was last shown or folded.
        double lastAccess = 0;

        friend bool operator==(const FileItemState&, const FileItemState&) = default;
    };
    using FileStates = QHash<QString, FileItemState>;

    struct SourceState {
        // Keyed by the outline's section identifiers.
        QHash<QString, bool> sourceExpansion;
        // Keyed by folder path.
        QHash<QString, bool> folderExpansion;
    };

    // File states not shown for this long are dropped by pruneFileStates().
    static constexpr double pruneAgeSeconds = 60.0 * 24 * 60 * 60;

    // The cache folder, created when missing; none (and logged) when it cannot
    // be created.
    static std::optional<QString> cacheDirectoryPath();

    static QHash<QString, bool> foldedHeaders(const QString& filePath);
    // Folds or unfolds one heading. The first fold creates the note's entry
    // (now as last access); unfolding the last heading drops it.
    static void setHeaderFolded(bool folded, const QString& header, const QString& filePath);
    // Replaces the folded headings of a note; an empty set drops its entry.
    static void setFoldedHeaders(const QSet<QString>& headers, const QString& filePath);
    // Sets the last access of a note that has an entry; adds none.
    static void updateLastAccess(const QString& filePath, const QDateTime& date);
    // Keeps the entries shown at or after now minus pruneAgeSeconds.
    static void pruneFileStates(const QDateTime& now);
    // Re-keys the entries of a moved file or folder and of everything below it.
    static void moveFileStates(const QUrl& from, const QUrl& to);
    // Drops the entries of a removed file or folder and of everything below it.
    static void removeFileStates(const QUrl& url);
    // The whole file-state map.
    static FileStates fileStates();

    static bool isSourceExpanded(const QString& key, bool defaultValue);
    static void setSourceExpanded(bool expanded, const QString& key);
    static QHash<QString, bool> folderExpansion();
    // Replaces the folder expansion, keeping the section expansion.
    static void saveFolderExpansion(const QHash<QString, bool>& folderExpansion);
    static void saveSourceState(const QHash<QString, bool>& sourceExpansion,
                                const QHash<QString, bool>& folderExpansion);

    // Drops the state held in memory once the writes asked for have landed;
    // the next use reads the files again, as a new process does.
    static void discardCachedState();
};

} // namespace quillmar
