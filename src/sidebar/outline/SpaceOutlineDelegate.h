#pragma once

#include "storage/TreeItem.h"

#include <QUrl>

namespace quillmar {

class SpaceOutline;
struct NoteSearchMatch;

// What the source outline reports to the application; it opens nothing
// itself. Every call passes the reporting outline first.
class SpaceOutlineDelegate {
public:
    virtual ~SpaceOutlineDelegate() = default;

    // A file, folder or kanban package row was chosen, or a reload opened the
    // remembered item.
    virtual void spaceOutlineDidSelectItem(SpaceOutline& outline, const TreeItem& item) = 0;
    // A match row was chosen, right after the report of its file.
    virtual void spaceOutlineDidSelectMatch(SpaceOutline& outline, const NoteSearchMatch& match,
                                            const QUrl& file) = 0;
    // An item was moved to the Trash.
    virtual void spaceOutlineDidTrashItem(SpaceOutline& outline, const QUrl& url) = 0;
    // A reload has just opened the remembered or newly created item.
    virtual void spaceOutlineFocusItem(SpaceOutline& outline, const TreeItem& item) = 0;
    // An item was moved or renamed from one URL to another.
    virtual void spaceOutlineDidMoveItem(SpaceOutline& outline, const QUrl& from,
                                         const QUrl& to) = 0;
    // An entry was removed from the Unmanaged Files section.
    virtual void spaceOutlineDidRemoveReference(SpaceOutline& outline, const QUrl& url) = 0;
    // The selection became empty outside a reload.
    virtual void spaceOutlineDidClearSelection(SpaceOutline& outline) = 0;
};

} // namespace quillmar
