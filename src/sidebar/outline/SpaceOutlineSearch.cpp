/*
 * Runs the sidebar's search mode, from the text field to the result rows and back to the tree.
 * Typing waits for searchTimer_, changed options search at once, and changed content waits for
 * refreshTimer_. runSearch leaves search mode when the field is empty; otherwise it starts a
 * search whose snapshots arrive in applySearchSnapshot, or shows a message when the text gives no
 * usable query. showSearchResults stores the sections and their info and rebuilds the rows. Expand
 * and collapse choices are remembered by standardized path, so they outlast the rows and objects
 * of one snapshot.
 */
#include "sidebar/outline/OutlineItemKind.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineDelegate.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "sidebar/views/SidebarSearchControlsView.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/ItemNames.h"
#include "storage/SectionModel.h"
#include "storage/Settings.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

// Search mode: while the search field holds text the outline shows the
// content search's results instead of the tree, rebuilt from every snapshot
// while keeping the user's selection and expand/collapse choices.

namespace quillmar {

namespace {

// A kanban package is a FolderModel too, but as a result it behaves like a file with match rows,
// so it does not count as a folder here.
bool isResultFolder(const TreeItem& item) {
    const auto* folder = std::get_if<std::shared_ptr<FolderModel>>(&item);
    return folder && !isKanbanPackage(**folder);
}

// The loaded files and folders under a folder, by standardized path, so that
// a result row is the very object the tree (and the open document) holds.
void collectLoaded(const FolderModel& folder, QHash<QString, TreeItem>& lookup) {
    for (const TreeItem& item : folder.items()) {
        std::visit([&](const auto& model) { lookup.insert(standardizedPath(model->url()), item); },
                   item);
        // Subfolders that are not loaded are left alone; results inside them get new models in
        // applySearchSnapshot.
        if (const auto* child = std::get_if<std::shared_ptr<FolderModel>>(&item);
            child && (*child)->isLoaded()) {
            collectLoaded(**child, lookup);
        }
    }
}

} // namespace

void SpaceOutline::setSearchField(QLineEdit* field) {
    // The old field is let go first, or its typing and keys would still reach the outline. Passing
    // null only detaches.
    if (searchField_) {
        searchField_->disconnect(this);
        searchField_->removeEventFilter(this);
    }
    searchField_ = field;
    if (field) {
        connect(field, &QLineEdit::textChanged, this, &SpaceOutline::searchTextDidChange);
        field->installEventFilter(this);
    }
}

QLineEdit* SpaceOutline::searchField() const {
    return searchField_;
}

SidebarSearchControlsView* SpaceOutline::searchControlsView() const {
    return searchControlsView_;
}

void SpaceOutline::setSearchControlsView(SidebarSearchControlsView* controls) {
    searchControlsView_ = controls;
    if (!controls) {
        return;
    }
    // Set before onChange is assigned, so filling in a new view does not start a search.
    controls->setOptions(searchOptions_);
    // The callbacks are stored in the controls, which may outlive the outline, so they hold it
    // weakly.
    const QPointer<SpaceOutline> outline(this);
    controls->onChange = [outline](NoteSearchOptions options) {
        if (!outline) {
            return;
        }
        outline->searchOptions_ = options;
        Settings::setSidebarSearchOptions(options);
        // The search below already uses the field's present text, so a typing delay still running
        // would only repeat it.
        outline->searchTimer_->stop();
        outline->performSearch();
    };
    controls->onClear = [outline] {
        if (!outline) {
            return;
        }
        outline->searchTimer_->stop();
        if (outline->searchField_) {
            outline->searchField_->clear();
        }
        outline->performSearch();
        if (outline->searchField_) {
            outline->searchField_->setFocus(Qt::OtherFocusReason);
        }
    };
    controls->setShown(searchField_ && !searchField_->text().isEmpty());
}

void SpaceOutline::setSearchDelays(std::chrono::milliseconds typing,
                                   std::chrono::milliseconds refresh) {
    // The typing delay is set on its timer at once; the refresh delay is only stored and passed
    // along when a content change schedules a refresh.
    searchTimer_->setInterval(typing);
    refreshDelay_ = refresh;
}

// Every keystroke restarts the delay, so a search runs once the user pauses.
void SpaceOutline::searchTextDidChange() {
    if (searchControlsView_) {
        searchControlsView_->setShown(!searchField_->text().isEmpty());
    }
    searchTimer_->start();
}

// For a new text or new options: the summary says that a search is running until a snapshot brings
// counts.
void SpaceOutline::performSearch() {
    runSearch(false);
}

// For the same query over changed content: the old rows and summary stay in view until the first
// snapshot replaces them.
void SpaceOutline::refreshSearch() {
    runSearch(true);
}

// Ends search mode, starts a search or shows a message, depending on the field's text.
// preservingResults only decides whether the summary is replaced while the search runs.
void SpaceOutline::runSearch(bool preservingResults) {
    // This run covers whatever a waiting refresh would have picked up.
    refreshTimer_->stop();
    const QString text = searchField_ ? searchField_->text() : QString();
    if (searchControlsView_) {
        searchControlsView_->setShown(!text.isEmpty());
    }
    if (text.isEmpty()) {
        searchSession_->cancel();
        searchQueryKey_.reset();
        pendingSearchRelocation_.reset();
        selectionBeforeSearch_.clear();
        if (isShowingSearchResults_) {
            // A selected match row comes back as its file.
            QSet<SelectionIdentifier> selection;
            // Read while the result rows still exist; the rebuild below removes them.
            for (SelectionIdentifier identifier : selectionSnapshot()) {
                identifier.matchKey.reset();
                selection.insert(identifier);
            }
            // The flag and the result lists are cleared before the rebuild, so that it shows the
            // tree again.
            isShowingSearchResults_ = false;
            filteredSections_.clear();
            searchResultInfo_.clear();
            reloadKeepingState();
            // What was chosen among the results shows chosen in the tree, in
            // view, with the folders that hold it opened.
            for (const SelectionIdentifier& identifier : selection) {
                if (identifier.sectionID != pinnedSectionID) {
                    revealRow(QUrl::fromLocalFile(identifier.path));
                }
            }
            // Selected after the reveal, because a row inside a closed folder may not have existed
            // during the rebuild.
            restoreSelection(selection, std::nullopt);
            if (const QModelIndex row = selectedRow(); row.isValid()) {
                scrollTo(row);
            }
        }
        return;
    }
    // Taken only on the way in from the tree. On later runs the selection belongs to result rows,
    // and the tree's selection must not be overwritten by it.
    if (!isShowingSearchResults_) {
        selectionBeforeSearch_ = selectionSnapshot();
    }
    updateQueryKey(text);
    const auto query = NoteSearchQuery::make(text, searchOptions_);
    if (query && !query->isInvalidExpression()) {
        if (!preservingResults || !isShowingSearchResults_) {
            //: Sidebar search summary
            setSearchSummary(tr("Searching…"));
        }
        const QPointer<SpaceOutline> outline(this);
        searchStarter_(*query, searchRoots(), [outline](const NoteSearchSnapshot& snapshot) {
            if (outline) {
                outline->applySearchSnapshot(snapshot);
            }
        });
        return;
    }
    // Stops the search for the earlier text before its results give way to the message.
    searchSession_->cancel();
    //: Sidebar search summary
    const QString invalid = tr("Invalid regular expression");
    //: Sidebar search summary
    const QString none = tr("No results");
    // No query at all reads as no results; a query that exists but cannot be compiled reads as an
    // invalid expression.
    showSearchResults({}, {}, query ? invalid : none);
}

// Refreshing the same query keeps the user's expand and collapse choices;
// another text or other options start from the default state.
void SpaceOutline::updateQueryKey(const QString& text) {
    const SearchQueryKey key{text, searchOptions_};
    // Going from "no" to "note" forgets both sets, while a refresh of "note" keeps them. Leaving
    // search mode resets the key, so the same text searched again later also starts from the
    // defaults.
    if (searchQueryKey_ != key) {
        searchQueryKey_ = key;
        collapsedSearchResultPaths_.clear();
        expandedSearchFolderPaths_.clear();
    }
}

// Each unmanaged file is a root of its own, but they share one section ID, so their results come
// back together as one section. A source is a single root, its folder.
std::vector<NoteSearchRoot> SpaceOutline::searchRoots() const {
    std::vector<NoteSearchRoot> roots;
    for (const TreeItem& item : unmanagedItems_) {
        if (const auto* file = std::get_if<std::shared_ptr<FileModel>>(&item)) {
            roots.push_back({QString(unmanagedSectionID), (*file)->url()});
        }
    }
    for (const auto& section : orderedSections()) {
        roots.push_back({section->id(), QUrl::fromLocalFile(section->path())});
    }
    return roots;
}

void SpaceOutline::applySearchSnapshot(const NoteSearchSnapshot& snapshot) {
    // The snapshot is compared with the last query started, not with the field's present text.
    // After typing on from "no" to "note", results for "no" are still accepted until the delay
    // ends and the next search begins.
    if (!searchField_ || searchField_->text().isEmpty() || !searchQueryKey_ ||
        searchQueryKey_->text != snapshot.query.text() ||
        searchQueryKey_->options != snapshot.query.options()) {
        return;
    }
    QList<std::shared_ptr<SectionModel>> sections;
    QHash<const void*, SearchResultInfo> info;
    const auto addSection = [&](const std::shared_ptr<SectionModel>& section) {
        const auto results = snapshot.resultsForRootID(section->id());
        // A section without results is left out and gets no row.
        if (results.empty()) {
            return;
        }
        QHash<QString, TreeItem> lookup;
        // An unknown section ID yields an empty entry with no root, and the lookup then stays
        // empty.
        if (const auto root = sourceContents_.value(section->id()).root) {
            collectLoaded(*root, lookup);
        }
        QList<TreeItem> items;
        for (const NoteSearchResult& result : results) {
            const QString path = standardizedPath(result.url);
            TreeItem item;
            if (result.kind == NoteSearchItemKind::folder) {
                // A folder result gets a model of its own even when the tree has that folder
                // loaded, so its row starts unlisted.
                item = FolderModel::create(result.url, {}, false, false);
            } else if (result.kind == NoteSearchItemKind::board) {
                const auto found = lookup.constFind(path);
                // The kind is checked as well as the path: if the tree still holds a file where
                // the search found a board, a new folder model is made.
                item = found != lookup.constEnd() &&
                               std::holds_alternative<std::shared_ptr<FolderModel>>(*found)
                           ? *found
                           : TreeItem(FolderModel::create(result.url, {}, false, false));
            } else if (section == unmanagedSection_ && unmanagedFile(result.url)) {
                item = unmanagedFile(result.url);
            } else {
                const auto found = lookup.constFind(path);
                item = found != lookup.constEnd() &&
                               std::holds_alternative<std::shared_ptr<FileModel>>(*found)
                           ? *found
                           : TreeItem(FileModel::create(result.url));
            }
            QList<std::shared_ptr<SidebarSearchMatchItem>> matches;
            for (size_t i = 0; i < result.matches.size(); ++i) {
                matches.append(std::make_shared<SidebarSearchMatchItem>(
                    item, result.url, result.matches[i], static_cast<int>(i)));
            }
            // info is keyed by the model's address, so the object recorded here must be the same
            // one that goes into items, which also keeps it alive.
            const void* object =
                std::visit([](const auto& model) -> const void* { return model.get(); }, item);
            info.insert(object,
                        SearchResultInfo{
                            SidebarSearchDetail{result.folderPath, int(matches.size())}, matches});
            items.append(item);
        }
        // The results go into a copy, so the source's own section keeps its items.
        sections.append(std::make_shared<SectionModel>(section->copyWithItems(items)));
    };
    addSection(unmanagedSection_);
    for (const auto& section : orderedSections()) {
        addSection(section);
    }

    // Taken before the rebuild, because the relocation below has to start from what was selected
    // in the old rows.
    const auto selection = selectionSnapshot();
    showSearchResults(sections, info, searchSummaryText(snapshot));
    // Carries the tree's selection into the results. If the selected file is missing from the
    // first partial snapshot, the selection is kept and tried again with the next one; it is
    // dropped once something is selected or the search is complete.
    if (!selectionBeforeSearch_.isEmpty()) {
        if (selectionModel()->selectedRows().isEmpty()) {
            restoreSelection(selectionBeforeSearch_, std::nullopt);
        }
        if (snapshot.isComplete || !selectionModel()->selectedRows().isEmpty()) {
            selectionBeforeSearch_.clear();
        }
    }
    // A moved item may turn up only in a later snapshot, so the move stays pending until a
    // complete one has been applied.
    if (pendingSearchRelocation_) {
        restoreSelection(selection, pendingSearchRelocation_);
        if (snapshot.isComplete) {
            pendingSearchRelocation_.reset();
        }
    }
}

QString SpaceOutline::searchSummaryText(const NoteSearchSnapshot& snapshot) {
    const qsizetype total = snapshot.totalMatchCount();
    // Counts only results with text matches. Three matches in one file, two in another and a third
    // file found by name give "5 results in 2 items".
    const auto items =
        std::count_if(snapshot.results.begin(), snapshot.results.end(),
                      [](const NoteSearchResult& result) { return !result.matches.empty(); });
    if (total < 1) {
        // Zero matches is not final while the search is still running, so the summary does not say
        // that there are none yet.
        if (!snapshot.isComplete) {
            //: Sidebar search summary
            return tr("Searching…");
        }
        if (!snapshot.results.empty()) {
            //: Sidebar search summary: only names match
            return tr("No text matches");
        }
        //: Sidebar search summary
        return tr("No results");
    }
    // Tested before the exact wordings, since the total is then only a lower bound.
    if (snapshot.limitHit) {
        //: Sidebar search summary when the result limit is reached: match count, item count
        return tr("%1+ results in %2 items").arg(total).arg(items);
    }
    if (total == 1) {
        //: Sidebar search summary
        return tr("1 result in 1 item");
    }
    if (items == 1) {
        //: Sidebar search summary: match count
        return tr("%1 results in 1 item").arg(total);
    }
    //: Sidebar search summary: match count, item count
    return tr("%1 results in %2 items").arg(total).arg(items);
}

void SpaceOutline::setSearchSummary(const QString& text) {
    if (!isShowingSearchResults_) {
        showSearchResults({}, {}, text);
        return;
    }
    // Only the text changes, so the result rows can stay as they are; outside search mode the
    // summary first needs its row, which the branch above creates.
    searchSummary_->text = text;
    if (model_->summaryIndex().isValid()) {
        model_->summaryChanged();
    } else {
        showSearchResults(filteredSections_, searchResultInfo_, text);
    }
}

// The lists are taken by value so that setSearchSummary can pass the members themselves: they are
// copied first and then moved back into place.
void SpaceOutline::showSearchResults(QList<std::shared_ptr<SectionModel>> sections,
                                     QHash<const void*, SearchResultInfo> info,
                                     const QString& summary) {
    isShowingSearchResults_ = true;
    filteredSections_ = std::move(sections);
    searchResultInfo_ = std::move(info);
    searchSummary_->text = summary;
    reloadKeepingState();
}

// Result rows open by default unless the user collapsed them; folder rows
// stay closed unless the user opened them.
void SpaceOutline::restoreSearchExpansion() {
    // Expanding rows from code must not be saved as if the user had done it. The earlier value is
    // put back, so nested calls keep their suppression.
    const bool wasSuppressing = std::exchange(suppressExpansionStateSave_, true);
    for (const auto& section : filteredSections_) {
        const QModelIndex sectionRow = model_->sectionIndex(section->id());
        expand(sectionRow);
        for (int row = 0; row < model_->rowCount(sectionRow); ++row) {
            const QModelIndex child = model_->index(row, 0, sectionRow);
            const TreeItem item = model_->item(child);
            const QString key =
                std::visit([](const auto& model) { return standardizedPath(model->url()); }, item);
            if (model_->hasMatchRows(child)) {
                if (!collapsedSearchResultPaths_.contains(key)) {
                    expand(child);
                }
            } else if (isResultFolder(item) && expandedSearchFolderPaths_.contains(key)) {
                // Expanded first, so that the folder's contents are listed before the next level
                // is walked.
                expandRow(child);
                restoreSearchFolderExpansion(child);
            }
        }
    }
    suppressExpansionStateSave_ = wasSuppressing;
}

// Below a folder result there are no match rows, so only the rule for folders applies: closed
// unless recorded as open.
void SpaceOutline::restoreSearchFolderExpansion(const QModelIndex& folderRow) {
    for (int row = 0; row < model_->rowCount(folderRow); ++row) {
        const QModelIndex child = model_->index(row, 0, folderRow);
        const auto folder = model_->folder(child);
        if (folder && !isKanbanPackage(*folder) &&
            expandedSearchFolderPaths_.contains(standardizedPath(folder->url()))) {
            expandRow(child);
            restoreSearchFolderExpansion(child);
        }
    }
}

// Each set holds only departures from the default: folders start closed, so the opened ones are
// stored; results with matches start open, so the collapsed ones are stored. Section, summary and
// match rows are not recorded.
void SpaceOutline::recordSearchExpansion(const QModelIndex& index, bool expanded) {
    const auto kind = model_->kind(index);
    if (kind != SpaceOutlineModel::NodeKind::folder && kind != SpaceOutlineModel::NodeKind::file) {
        return;
    }
    const TreeItem item = model_->item(index);
    const QString key =
        std::visit([](const auto& model) { return standardizedPath(model->url()); }, item);
    if (isResultFolder(item)) {
        if (expanded) {
            expandedSearchFolderPaths_.insert(key);
        } else {
            expandedSearchFolderPaths_.remove(key);
        }
    } else if (expanded) {
        collapsedSearchResultPaths_.remove(key);
    } else {
        collapsedSearchResultPaths_.insert(key);
    }
}

// Escape empties a field that holds text; Down and Return go to the first
// result.
bool SpaceOutline::handleSearchFieldKey(QKeyEvent* event) {
    // False leaves the key to the field, as with Escape in an empty field or Return when there is
    // no result to go to.
    switch (event->key()) {
    case Qt::Key_Escape:
        if (searchField_->text().isEmpty()) {
            return false;
        }
        searchField_->clear();
        // Clearing the text has just restarted the timer through textChanged, so it is stopped
        // here and search mode is left at once.
        searchTimer_->stop();
        performSearch();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return focusFirstSearchResult();
    default:
        return false;
    }
}

bool SpaceOutline::focusFirstSearchResult() {
    if (!isShowingSearchResults_) {
        return false;
    }
    QModelIndex target;
    QModelIndex firstItem;
    // A match wins over a file row above it: with a.md found by name, then b.md and its match, the
    // match is chosen. Without a visible match the first file or board is taken; a plain folder is
    // not.
    for (const QModelIndex& index : visibleRows()) {
        const auto kind = model_->kind(index);
        if (kind == SpaceOutlineModel::NodeKind::match) {
            target = index;
            break;
        }
        if (!firstItem.isValid() &&
            (model_->file(index) ||
             (model_->folder(index) && isKanbanPackage(*model_->folder(index))))) {
            firstItem = index;
        }
    }
    if (!target.isValid()) {
        target = firstItem;
    }
    if (!target.isValid()) {
        return false;
    }
    setFocus(Qt::OtherFocusReason);
    selectOnly(target);
    reportChosen(target);
    return true;
}

bool SpaceOutline::eventFilter(QObject* watched, QEvent* event) {
    // The type first: the field's pointer is read only for a key press, never
    // while the field is being destroyed.
    if (event->type() == QEvent::KeyPress && watched == searchField_ &&
        handleSearchFieldKey(static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return QTreeView::eventFilter(watched, event);
}

void SpaceOutline::searchableContentDidChange() {
    // Waits for the event loop, so the change being reported is finished first. With the outline
    // as context, the call is dropped if the outline is destroyed before then.
    QTimer::singleShot(0, this, [this] { scheduleSearchRefresh(std::nullopt, refreshDelay_); });
}

void SpaceOutline::scheduleSearchRefresh(const Move& move, std::chrono::milliseconds delay) {
    if (!isShowingSearchResults_ || !searchField_ || searchField_->text().isEmpty()) {
        return;
    }
    // A later call without a move leaves an earlier pending one in place.
    if (move) {
        pendingSearchRelocation_ = move;
    }
    // Starting a running timer begins the delay anew, so a burst of changes leads to one refresh
    // after the last of them.
    refreshTimer_->start(delay);
}

} // namespace quillmar
