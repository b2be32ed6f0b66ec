#pragma once

#include "app/shell/OpenAnythingItem.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <memory>

namespace quillmar {

class SectionModel;

// The rows of the quick-open panel: the recently opened items for an empty
// search text, else every note, chat and board of all sources whose name (or
// whose folder's name) contains the text, in the order of the sources and of
// their trees, with no ranking and no limit. Also the location line of a row.
// Reads the shared SourceService and the user defaults, loading folders from
// disk as needed, synchronously. Main thread only.
class OpenAnythingResults {
public:
    // The rows for a search text trimmed of white space: the recent items
    // when it is empty, else the search results.
    static QList<OpenAnythingItem> rows(const QString& trimmedText);
    // The items matching a non-empty text (SourceService::filteredSections()).
    static QList<OpenAnythingItem> searchResults(const QString& text);
    // "recently_opened_items", newest first: entries whose files are missing
    // or whose extensions do not qualify are skipped (and stay stored).
    static QList<OpenAnythingItem> recentItems();

    // Only these lower-cased extensions become rows: "md", "llm", "kanban".
    static bool qualifies(QStringView pathExtension);
    // The last path component without its extension, else the whole last
    // component, else "Untitled".
    static QString itemName(const QUrl& url);
    // The item's folder relative to the source path; empty for a source with
    // an empty path.
    static QString folderPath(const QUrl& url, const QString& sourcePath);
    // The source whose folder holds the URL, the innermost of nested ones
    // (longest path; the earlier on equal length); null outside all sources.
    static std::shared_ptr<SectionModel> sourceContaining(const QUrl& url);
    // The line under a row's title: the source's name, then " › " and the
    // folder path when there is one; outside every source the file's folder
    // with the home folder written as "~". For a row that holds no file, its
    // folder path.
    static QString locationText(const OpenAnythingItem& item);
    // The path with the home folder written as "~".
    static QString abbreviatingWithTilde(const QString& path);
};

} // namespace quillmar
