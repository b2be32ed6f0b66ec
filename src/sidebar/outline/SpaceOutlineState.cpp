/*
 * Records which outline rows are selected and where the view is scrolled in a form that survives a
 * model reload, then finds the same rows in the rebuilt tree. Both halves rest on
 * selectionIdentifier, which describes a row by section id, path, folder flag and match key,
 * because a QModelIndex does not outlast a reload. A caller captures the state before the change
 * and passes it back afterwards, with an optional move whose two paths remap the stored
 * identities.
 */
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/ItemNames.h"
#include "storage/SectionModel.h"

#include <QHash>
#include <QScrollBar>
#include <algorithm>

// Row identity across reloads: the selection snapshot and the scroll
// position, both restorable through a move.

namespace quillmar {

// Section rows and rows outside a section yield nullopt, so selection snapshots leave them out;
// scroll anchors handle sections separately by id.
std::optional<SelectionIdentifier>
SpaceOutline::selectionIdentifier(const QModelIndex& index) const {
    const auto section = model_->enclosingSection(index);
    if (!section || model_->kind(index) == SpaceOutlineModel::NodeKind::section) {
        return std::nullopt;
    }
    // Matches are tested first because their identity includes a selection key, which plain
    // folders and files leave empty.
    if (const auto match = model_->matchItem(index)) {
        const bool isFolder = std::holds_alternative<std::shared_ptr<FolderModel>>(match->item);
        return SelectionIdentifier{section->id(), standardizedPath(match->url), isFolder,
                                   match->selectionKey()};
    }
    if (const auto folder = model_->folder(index)) {
        return SelectionIdentifier{section->id(), standardizedPath(folder->url()), true, {}};
    }
    if (const auto file = model_->file(index)) {
        return SelectionIdentifier{section->id(), standardizedPath(file->url()), false, {}};
    }
    return std::nullopt;
}

QSet<SelectionIdentifier> SpaceOutline::selectionSnapshot() const {
    QSet<SelectionIdentifier> identifiers;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        if (const auto identifier = selectionIdentifier(index)) {
            identifiers.insert(*identifier);
        }
    }
    return identifiers;
}

void SpaceOutline::restoreSelection(const QSet<SelectionIdentifier>& identifiers,
                                    const Move& move) {
    // An empty set clears the selection and leaves vanishedSelection_ untouched.
    if (identifiers.isEmpty()) {
        selectRows({});
        return;
    }
    // If two visible rows share an identity, the later one replaces the earlier in this table.
    QHash<SelectionIdentifier, QModelIndex> rows;
    for (const QModelIndex& index : visibleRows()) {
        if (const auto identifier = selectionIdentifier(index)) {
            rows.insert(*identifier, index);
        }
    }
    QItemSelection selection;
    for (const SelectionIdentifier& identifier : identifiers) {
        const SelectionIdentifier key = move ? remapped(identifier, standardizedPath(move->first),
                                                        standardizedPath(move->second))
                                             : identifier;
        // Sources load one by one: a row that has not moved yet in the tree
        // stays selected until its source shows the move.
        QModelIndex row = rows.value(key);
        if (!row.isValid()) {
            row = rows.value(identifier);
        }
        if (row.isValid()) {
            selection.select(row, row);
            vanishedSelection_.remove(identifier);
        } else if (!move) {
            // Recorded under the old identity, and only without a move; the entry is dropped once
            // a later restore finds the row.
            vanishedSelection_.insert(identifier);
        }
    }
    selectRows(selection);
    makeSelectionCurrent();
}

// Gives the view a current row inside the selection, choosing the topmost on screen. NoUpdate
// keeps the selection as it is, and auto-scroll is off meanwhile so that the view does not jump to
// that row.
void SpaceOutline::makeSelectionCurrent() {
    const QModelIndexList selected = selectionModel()->selectedRows();
    if (selected.isEmpty() || selected.contains(currentIndex())) {
        return;
    }
    const QModelIndex topmost = *std::ranges::min_element(
        selected, {}, [this](const QModelIndex& row) { return visualRect(row).top(); });
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(topmost, QItemSelectionModel::NoUpdate);
    setAutoScroll(scrolls);
}

ScrollPosition SpaceOutline::captureScrollPosition() const {
    ScrollPosition position;
    position.originX = horizontalScrollBar()->value();
    position.originY = verticalScrollBar()->value();
    const QModelIndex first = indexAt(QPoint(0, 0));
    if (!first.isValid()) {
        return position;
    }
    if (model_->kind(first) == SpaceOutlineModel::NodeKind::section) {
        position.anchor = ScrollAnchor(model_->section(first)->id());
    } else if (const auto identifier = selectionIdentifier(first)) {
        position.anchor = ScrollAnchor(*identifier);
    }
    // Pixels of the first row hidden above the viewport: a row whose top is at -6 gives 6.
    position.offsetWithinRow = -visualRect(first).top();
    return position;
}

void SpaceOutline::restoreScrollPosition(const ScrollPosition& position, const Move& move) {
    // Row rectangles are read below, so any pending layout has to run first.
    executeDelayedItemsLayout();
    int target = position.originY;
    if (position.anchor) {
        const auto anchorOf = [this](const QModelIndex& index) -> std::optional<ScrollAnchor> {
            if (model_->kind(index) == SpaceOutlineModel::NodeKind::section) {
                return ScrollAnchor(model_->section(index)->id());
            }
            const auto identifier = selectionIdentifier(index);
            return identifier ? std::optional(ScrollAnchor(*identifier)) : std::nullopt;
        };
        ScrollAnchor remappedAnchor = *position.anchor;
        // Section anchors hold an id and no path, so a move leaves them alone.
        if (const auto* item = std::get_if<SelectionIdentifier>(&remappedAnchor); item && move) {
            remappedAnchor =
                remapped(*item, standardizedPath(move->first), standardizedPath(move->second));
        }
        const auto indexes = model_->allIndexes();
        const auto findRow = [&](const ScrollAnchor& anchor) {
            for (const QModelIndex& index : indexes) {
                const QRect rect = visualRect(index);
                // Rows without a valid rectangle, such as those under a collapsed parent, cannot
                // serve as an anchor.
                if (rect.isValid() && anchorOf(index) == anchor) {
                    return index;
                }
            }
            return QModelIndex();
        };
        QModelIndex row = findRow(remappedAnchor);
        if (!row.isValid()) {
            row = findRow(*position.anchor);
        }
        if (row.isValid()) {
            // With the bar at 200, the row at 94 and an offset of 6, the target is 300, which puts
            // the row's top back at -6. Without a matching row, the saved originY stands.
            target =
                verticalScrollBar()->value() + visualRect(row).top() + position.offsetWithinRow;
        }
    }
    horizontalScrollBar()->setValue(position.originX);
    verticalScrollBar()->setValue(target);
}

} // namespace quillmar
