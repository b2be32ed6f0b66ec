#pragma once

#include "sidebar/NoteSearchMatch.h"
#include "storage/TreeItem.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace quillmar {

// One match row of search mode, under its file or board result.
class SidebarSearchMatchItem {
public:
    SidebarSearchMatchItem(TreeItem item, QUrl url, NoteSearchMatch match, int index)
        : item(std::move(item))
        , url(std::move(url))
        , match(std::move(match))
        , index(index) {}

    // Names the row among its file's matches: "location:length" of the
    // match's range, or "#" and the row's index for a match without one.
    QString selectionKey() const;

    TreeItem item;
    QUrl url;
    NoteSearchMatch match;
    int index = 0;
};

// The one summary row above the results.
class SidebarSearchSummaryItem {
public:
    QString text;
};

// What a result row shows after its name: the folder path and the number in
// the match-count badge.
struct SidebarSearchDetail {
    QString folderPath;
    int matchCount = 0;
};

// The detail and the match rows of one result row.
struct SearchResultInfo {
    std::optional<SidebarSearchDetail> detail;
    std::optional<QList<std::shared_ptr<SidebarSearchMatchItem>>> matches;
};

} // namespace quillmar
