/*
 * Fills a toolbar with four fixed items by asking its own makeItem for each, and leaves
 * identifiers it does not know to ItemToolbar.
 */
#include "app/HubToolbar.h"

namespace quillmar {

HubToolbar::HubToolbar(QAction* leftSidebarToggle, std::function<QAction*()> searchItem,
                       QWidget* parent)
    : ItemToolbar(identifier, parent)
    , leftSidebarToggle_(leftSidebarToggle)
    , searchItem_(std::move(searchItem)) {
    // Inserted here because the base constructor's virtual calls would not reach this class's
    // makeItem. Appending at the current size leaves no gap when there is no search item.
    for (const QString& item : {hubSidebar, section, flexibleSpace, hubSearch}) {
        insertItem(item, static_cast<int>(actions().size()));
    }
}

QAction* HubToolbar::makeItem(const QString& item) {
    if (item == hubSidebar) {
        return leftSidebarToggle_;
    }
    if (item == hubSearch) {
        return searchItem_ ? searchItem_() : nullptr;
    }
    return ItemToolbar::makeItem(item);
}

} // namespace quillmar
