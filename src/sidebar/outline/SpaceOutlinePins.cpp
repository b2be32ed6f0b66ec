/*
 * Pins and unpins the clicked or selected files and folders and keeps the Pinned section in step
 * with the sources' settings. A menu trigger goes through togglePin and setPinned, which edit the
 * settings of each source concerned and then start a reload. The reload collects the entries off
 * the main thread and passes them to applyPins on it, which replaces pinnedPaths_ and pinnedItems_
 * together and then updates the rows. A generation counter ties each result to the reload that
 * asked for it.
 */
#include "platform/core/Dispatch.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/ApplicationStateStore.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/ItemNames.h"
#include "storage/SectionModel.h"
#include "storage/SectionSettingsStore.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QPointer>
#include <algorithm>

// The Pinned section: pinning and unpinning, and its reload from the
// sources' settings files.

namespace quillmar {

// Opens the section and then each folder whose standardized path was recorded as expanded. The
// walk descends only into folders it has just opened, so a recorded folder below a closed one
// stays closed.
void SpaceOutline::restorePinnedExpansion() {
    const QModelIndex section = model_->sectionIndex(QString(pinnedSectionID));
    if (pinnedItems_.isEmpty() || !section.isValid() ||
        !ApplicationStateStore::isSourceExpanded(QString(pinnedSectionID), true)) {
        return;
    }
    expand(section);
    const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < model_->rowCount(parent); ++row) {
            const QModelIndex child = model_->index(row, 0, parent);
            const auto folder = model_->folder(child);
            if (folder && expandedPinnedFolderPaths_.contains(standardizedPath(folder->url()))) {
                // Expanded before the descent: a folder that is not listed yet has no child rows
                // to walk until the view fetches them.
                expandRow(child);
                walk(child);
            }
        }
    };
    walk(section);
}

// Decided by where the row sits, not by its path: a pinned file can also have a row in its source,
// and that row answers false.
bool SpaceOutline::isInPinnedSection(const QModelIndex& index) const {
    const auto section = model_->enclosingSection(index);
    return section && section->id() == pinnedSectionID;
}

// A clicked row outside the selection is the only target; a click inside the selection, or no
// clicked row, takes the whole selection.
QList<QUrl> SpaceOutline::pinTargetURLs(const QModelIndex& clickedRow) const {
    QModelIndexList rows;
    if (clickedRow.isValid() && !selectionModel()->isSelected(clickedRow)) {
        rows.append(clickedRow);
    } else {
        rows = selectionModel()->selectedRows();
        // The selection model promises no order, so the rows are put in the order they have on
        // screen.
        std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
            return visualRect(a).top() < visualRect(b).top();
        });
    }
    const QList<QUrl> roots = sourceRoots();
    QList<QUrl> urls;
    QSet<QString> seen;
    for (const QModelIndex& row : rows) {
        QUrl url;
        if (const auto file = model_->file(row)) {
            url = file->url();
        } else if (const auto folder = model_->folder(row); folder && !folder->isRoot()) {
            url = folder->url();
        }
        // Drops section rows and source roots, which left url empty, and files outside every
        // source, which have no source settings to hold a pin.
        if (url.isEmpty() || !SectionSettingsStore::rootUrl(url, roots)) {
            continue;
        }
        const QString path = standardizedPath(url);
        // The same file can be selected in both the Pinned section and its source; it is kept
        // once, at its topmost row.
        if (!seen.contains(path)) {
            seen.insert(path);
            urls.append(url);
        }
    }
    return urls;
}

QAction* SpaceOutline::pinMenuItem() {
    if (!pinMenuItem_) {
        //: Sidebar menu: pin an item to the Pinned section
        pinMenuItem_ = new QAction(tr("Pin"), this);
        // clickedRow_ is read when the action fires, so the one cached action serves every menu.
        connect(pinMenuItem_, &QAction::triggered, this, [this] { togglePin(clickedRow_); });
    }
    return pinMenuItem_;
}

void SpaceOutline::togglePin(const QModelIndex& clickedRow) {
    const QList<QUrl> urls = pinTargetURLs(clickedRow);
    if (urls.isEmpty()) {
        return;
    }
    // With two of three targets pinned this is false and all three end up pinned; only a fully
    // pinned set is unpinned.
    const bool allPinned = std::all_of(urls.begin(), urls.end(), [this](const QUrl& url) {
        return pinnedPaths_.contains(standardizedPath(url));
    });
    setPinned(!allPinned, urls);
}

void SpaceOutline::setPinned(bool pinned, const QList<QUrl>& urls) {
    const QList<QUrl> roots = sourceRoots();
    for (const QUrl& url : urls) {
        const auto root = SectionSettingsStore::rootUrl(url, roots);
        if (!root) {
            continue;
        }
        const auto relative = SectionSettingsStore::relativePath(url, *root);
        if (relative && !relative->isEmpty()) {
            // Written in the background; the reload below reads after it.
            SectionSettingsStore::update(
                *root, [pinned, path = *relative](QList<SectionSettingsStore::Pin>& pins) {
                    SectionSettingsStore::setPinned(pinned, path, pins);
                });
        }
        if (pinned) {
            setSourceExpanded(QString(pinnedSectionID), true);
        }
    }
    reloadPins();
}

// The pins are read off the main thread; only the newest reload's result is
// applied.
void SpaceOutline::reloadPins() {
    // If reload 5 starts while reload 4 is still reading, the counter is 5 when the result of 4
    // arrives, and that result is dropped.
    const qint64 generation = ++pinReloadGeneration_;
    loadPinnedEntries(sourceRoots(),
                      [outline = QPointer(this), generation](const QList<PinnedEntry>& entries) {
                          dispatch::runOnMainThread([outline, entries, generation] {
                              if (outline && outline->pinReloadGeneration_ == generation) {
                                  outline->applyPins(entries);
                              }
                          });
                      });
}

void SpaceOutline::applyPins(const QList<PinnedEntry>& entries) {
    // The update after the rename reads the pins again.
    if (defersUpdateForRename()) {
        return;
    }
    // Taken before the lists are cleared, to tell below whether the section appears, disappears or
    // just changes.
    const bool hadItems = !pinnedItems_.isEmpty();
    pinnedPaths_.clear();
    pinnedItems_.clear();
    for (const PinnedEntry& entry : entries) {
        pinnedPaths_.insert(entry.url.path());
        if (entry.isDirectory) {
            pinnedItems_.append(FolderModel::create(entry.url, {}, false, false));
        } else {
            pinnedItems_.append(FileModel::create(entry.url));
        }
    }
    const bool hasItems = !pinnedItems_.isEmpty();
    // While results are shown the new pins are only stored, as the section has no place among the
    // result rows.
    if (isShowingSearchResults_ || (!hadItems && !hasItems)) {
        return;
    }
    // The section has a row only while it has entries, and setSectionItems cannot add or remove
    // that row, so this case rebuilds the whole outline.
    if (hadItems != hasItems) {
        reloadKeepingState();
        return;
    }
    const auto selection = selectionSnapshot();
    const auto scroll = captureScrollPosition();
    // The earlier value is put back at the end, so a call made during another reload does not end
    // that reload's state early.
    const bool wasReloading = std::exchange(isReloading_, true);
    model_->setSectionItems(QString(pinnedSectionID), pinnedItems_);
    restorePinnedExpansion();
    // Restored while still reloading, so that selecting the same rows again
    // reports nothing.
    restoreSelection(selection, std::nullopt);
    restoreScrollPosition(scroll, std::nullopt);
    isReloading_ = wasReloading;
}

} // namespace quillmar
