/*
 * Builds the toolbar's items by identifier and keeps each in its place. The constructor lays down
 * three items, setUp() adds the others next to neighbours already present, and the update methods
 * insert or remove single items as the State callbacks answer. Positions are worked out from
 * anchors at the time of insertion, so the order of the insertions decides the final layout. A
 * theme notification leads to applyTheme(), which draws the icons again.
 */
#include "app/MainToolbar.h"

#include "app/MainMenu.h"
#include "app/ToolbarIcons.h"
#include "app/TrackingSeparator.h"
#include "platform/core/NotificationCenter.h"
#include "storage/Notifications.h"
#include "theme/ThemeToolbarButton.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTimer>
#include <QWidgetAction>

namespace quillmar {

MainToolbar::MainToolbar(MainMenu& menu, QSplitter& splitView, State state, QWidget* parent)
    : ItemToolbar(prefix + QLatin1StringView("notes"), parent)
    , menu_(menu)
    , splitView_(splitView)
    , state_(std::move(state)) {
    //: Toolbar
    menu_.toggleSidebarLeft->setToolTip(toolbarText("Show/Hide Left (Ctrl+0)"));
    //: Toolbar
    menu_.toggleSidebarRight->setToolTip(toolbarText("Show/Hide Right (Ctrl+Alt+0)"));
    //: Toolbar
    menu_.navigateBack->setToolTip(toolbarText("Back"));
    //: Toolbar
    menu_.navigateForward->setToolTip(toolbarText("Forward"));
    //: Toolbar
    menu_.zoomOut->setToolTip(toolbarText("Zoom Out"));
    //: Toolbar
    menu_.zoomIn->setToolTip(toolbarText("Zoom In"));
    // These actions also belong to the menu, so their icons are kept out of it and show on the
    // toolbar alone.
    for (QAction* action :
         {menu_.toggleSidebarLeft, menu_.toggleSidebarRight, menu_.navigateBack,
          menu_.navigateForward, menu_.zoomOut, menu_.zoomIn, menu_.toggleSecretContent}) {
        action->setIconVisibleInMenu(false);
    }
    insertItem(leftSidebarToggle, 0);
    insertItem(flexibleSpace, 1);
    insertItem(rightSidebarToggle, 2);
    // Reaches updateSecretContentItem(), which calls state_.isSecretContent. That callback must
    // therefore be set and able to answer before the toolbar is constructed.
    applyTheme();
    NotificationCenter::defaultCenter().addObserver(this, notifications::systemThemeUpdated,
                                                    [this](const Notification&) { applyTheme(); });
}

QAction* MainToolbar::makeItem(const QString& identifier) {
    // The pairs hold references to the identifier constants, which are static and outlive this
    // array.
    const std::pair<const QString&, QAction*> shared[] = {
        {leftSidebarToggle, menu_.toggleSidebarLeft},
        {rightSidebarToggle, menu_.toggleSidebarRight},
        {back, menu_.navigateBack},
        {forward, menu_.navigateForward},
        {secretContent, menu_.toggleSecretContent},
        {noteZoomOut, menu_.zoomOut},
        {noteZoomIn, menu_.zoomIn},
    };
    for (const auto& [name, action] : shared) {
        if (identifier == name) {
            return action;
        }
    }
    if (identifier == find) {
        // Null both when no callback was given and when the callback has no item to offer.
        return state_.findItem ? state_.findItem() : nullptr;
    }
    if (identifier == sidebarSeparator) {
        auto* action = new QWidgetAction(this);
        // The widget action takes ownership of its default widget, so the separator goes when the
        // action does.
        action->setDefaultWidget(new TrackingSeparator(splitView_));
        return own(action);
    }
    if (identifier == noteInsert) {
        auto* button = new ThemeToolbarButton;
        button->setObjectName(QStringLiteral("noteInsert"));
        button->setAutoRaise(true);
        button->setPopupMode(QToolButton::InstantPopup);
        // The button does not take ownership of the menu; it stays with its present owner.
        button->setMenu(menu_.insertMarkdownMenu());
        // The menu arrow would only repeat what the plus says.
        button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
        button->setIcon(toolbarIcon(QStringLiteral("plus"), palette()));
        //: Toolbar
        button->setToolTip(toolbarText("Add"));
        button->setAccessibleName(button->toolTip());
        auto* action = new QWidgetAction(this);
        action->setDefaultWidget(button);
        // Read once, when the item is made.
        action->setEnabled(menu_.insertMarkdownMenu()->isEnabled());
        return own(action);
    }
    return ItemToolbar::makeItem(identifier);
}

// Anchors are tried in the order given, not by their place in the toolbar. For {noteInsert,
// secretContent} in a toolbar of left toggle, flexible space, secret content and right toggle,
// noteInsert is missing and secretContent is at 2, so the result is 3.
int MainToolbar::insertionIndex(const QStringList& anchors) const {
    const int count = static_cast<int>(actions().size());
    for (const QString& anchor : anchors) {
        if (const int index = indexOf(anchor); index >= 0) {
            return std::min(index + 1, count);
        }
    }
    return std::min(count, 3);
}

// Can be called again, as items already present are left alone. From the first three items, secret
// content goes to 2, insert (if supported) to 3, zoom out to 4 and zoom in to 5. Each uses the one
// before as its anchor, so changing the order of these steps changes the layout.
void MainToolbar::setUp() {
    if (!contains(secretContent)) {
        insertItem(secretContent, insertionIndex({flexibleSpace}));
    }
    updateInsertMarkdownItem();
    if (!contains(noteZoomOut)) {
        insertItem(noteZoomOut, insertionIndex({noteInsert, secretContent}));
    }
    if (!contains(noteZoomIn)) {
        insertItem(noteZoomIn, insertionIndex({noteZoomOut}));
    }
    // Back stands for the whole group: the separator, forward, the space and find are inserted
    // together with it and not checked one by one.
    if (!contains(back)) {
        const int position = insertionIndex({leftSidebarToggle});
        insertItem(sidebarSeparator, position);
        insertItem(back, position + 1);
        insertItem(forward, position + 2);
        insertItem(space, position + 3);
        insertItem(find, position + 4);
    }
    // Runs after the Back group is in. Both go right after the left toggle, so the later one ends
    // up nearer to it, and the section switch lands before the separator.
    updateSectionItem();
    updateSecretContentItem();
}

void MainToolbar::updateSectionItem() {
    const bool present = contains(section);
    const bool hidden = state_.isHubHidden();
    if (present && hidden) {
        removeItem(section);
    } else if (!present && !hidden) {
        insertItem(section, insertionIndex({leftSidebarToggle}));
    }
}

void MainToolbar::updateInsertMarkdownItem() {
    const bool present = contains(noteInsert);
    const bool supported = state_.supportsMarkdownInsertion();
    if (present && !supported) {
        removeItem(noteInsert);
    } else if (!present && supported) {
        // Inserting at zoom out's own index pushes it one to the right. During the first setUp()
        // zoom out is not there yet, so the secret content anchor decides.
        const int zoomOut = indexOf(noteZoomOut);
        insertItem(noteInsert, zoomOut >= 0 ? zoomOut : insertionIndex({secretContent}));
    }
}

void MainToolbar::scheduleInsertMarkdownItemUpdate() {
    // Leaves when the toolbar already matches the document or an update is pending, so a burst of
    // calls costs one timer. The document is asked again when the timer fires, so the state at
    // that moment counts.
    if (contains(noteInsert) == state_.supportsMarkdownInsertion() ||
        isInsertItemUpdateScheduled_) {
        return;
    }
    isInsertItemUpdateScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the update and the callback, so that either may lead to a new update
        // being scheduled.
        isInsertItemUpdateScheduled_ = false;
        updateInsertMarkdownItem();
        if (onInsertItemUpdated) {
            onInsertItemUpdated();
        }
    });
}

void MainToolbar::updateBackButtonSeparator() {
    const int backIndex = indexOf(back);
    // Covers both a missing Back item, with a negative index, and Back in first place, with
    // nothing before it.
    if (backIndex <= 0) {
        return;
    }
    const QString wanted = splitView_.widget(0)->isHidden() ? space : sidebarSeparator;
    const QString before = itemIdentifiers().at(backIndex - 1);
    if (before == wanted) {
        return;
    }
    // With Back at 2 and a filler at 1, the filler is removed and the new one inserted at 1, which
    // leaves Back at 2 again.
    if (before == space || before == sidebarSeparator) {
        // Takes out the filler itself, not a space elsewhere in the toolbar.
        removeItemAt(backIndex - 1);
        insertItem(wanted, backIndex - 1);
    } else {
        // The item before Back is no filler and stays; the new filler takes Back's index and moves
        // Back one to the right.
        insertItem(wanted, backIndex);
    }
}

void MainToolbar::updateSecretContentItem() {
    // The icon shows the present state while the tooltip names what a click would do, so a closed
    // lock goes with the unlock text.
    const bool secret = state_.isSecretContent();
    menu_.toggleSecretContent->setIcon(
        toolbarIcon(secret ? QStringLiteral("lock") : QStringLiteral("lock.open"), palette()));
    //: Toolbar
    const QString unlock = toolbarText("Unlock Secret Content");
    //: Toolbar
    const QString lock = toolbarText("Lock Secret Content");
    menu_.toggleSecretContent->setToolTip(secret ? unlock : lock);
}

void MainToolbar::applyTheme() {
    const std::pair<QAction*, const char*> icons[] = {
        {menu_.toggleSidebarLeft, "sidebar.left"}, {menu_.toggleSidebarRight, "sidebar.right"},
        {menu_.navigateBack, "chevron.left"},      {menu_.navigateForward, "chevron.right"},
        {menu_.zoomOut, "minus.magnifyingglass"},  {menu_.zoomIn, "plus.magnifyingglass"},
    };
    for (const auto& [action, name] : icons) {
        action->setIcon(toolbarIcon(QString::fromLatin1(name), palette()));
    }
    updateSecretContentItem();
    // This button carries its own icon instead of an action's, so the loop above cannot reach it.
    // The cast relies on makeItem() having put a tool button into the widget action; without the
    // insert item the result is null and nothing is drawn.
    if (auto* insert = qobject_cast<QWidgetAction*>(item(noteInsert))) {
        static_cast<QToolButton*>(insert->defaultWidget())
            ->setIcon(toolbarIcon(QStringLiteral("plus"), palette()));
    }
}

} // namespace quillmar
