/*
 * Keeps a toolbar's actions addressable by string identifiers while items come and go. insertItem
 * asks the virtual makeItem for an action and records its identifier; lookups then walk the
 * toolbar's own action list, so order is stored only there. Actions passed through own() are
 * deleted on removal, while others are merely taken out and can be inserted again. The update
 * button is placed relative to whichever neighbouring items are present.
 */
#include "app/ItemToolbar.h"

#include "app/SectionSwitcher.h"
#include "app/ToolbarIcons.h"
#include "app/shell/AppUpdateStatus.h"
#include "theme/ThemeToolbarButton.h"

#include <QCoreApplication>
#include <QWidgetAction>

namespace quillmar {

namespace {

// The width of a fixed space between items.
constexpr int spaceWidth = 12;

} // namespace

ItemToolbar::ItemToolbar(const QString& identifier, QWidget* parent)
    : QToolBar(parent) {
    setObjectName(identifier);
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // PreventContextMenu also keeps the right click from the parent, so the main window's menu for
    // hiding toolbars does not open here.
    setContextMenuPolicy(Qt::PreventContextMenu);
    //: Toolbar
    setWindowTitle(toolbarText("Toolbar"));
}

// An action added by other means than insertItem appears as an empty string, so positions still
// match actions().
QStringList ItemToolbar::itemIdentifiers() const {
    QStringList list;
    for (QAction* action : actions()) {
        list.append(identifiers_.value(action));
    }
    return list;
}

QAction* ItemToolbar::item(const QString& identifier) const {
    const int index = indexOf(identifier);
    return index < 0 ? nullptr : actions().at(index);
}

int ItemToolbar::indexOf(const QString& identifier) const {
    const QList<QAction*> items = actions();
    for (int index = 0; index < items.size(); ++index) {
        if (identifiers_.value(items.at(index)) == identifier) {
            return index;
        }
    }
    return -1;
}

void ItemToolbar::insertItem(const QString& identifier, int index) {
    QAction* action = makeItem(identifier);
    if (!action) {
        return;
    }
    identifiers_.insert(action, identifier);
    // An index outside the list gives a null "before" action, which makes insertAction append:
    // with four items, index 4 or -1 both land at the end.
    insertAction(actions().value(index, nullptr), action);
}

void ItemToolbar::removeItem(const QString& identifier) {
    removeItemAt(indexOf(identifier));
}

void ItemToolbar::removeItemAt(int index) {
    // indexOf's -1 for a missing identifier yields null here, so removing an absent item does
    // nothing.
    QAction* action = actions().value(index, nullptr);
    if (!action) {
        return;
    }
    removeAction(action);
    // A shared action keeps its entry in identifiers_, which the next insertItem overwrites. An
    // owned one must leave both containers before it is deleted, or they would hold a dangling
    // key.
    if (owned_.remove(action)) {
        identifiers_.remove(action);
        delete action;
    }
}

QAction* ItemToolbar::own(QAction* action) {
    owned_.insert(action);
    return action;
}

QAction* ItemToolbar::makeSpace(bool flexible) {
    auto* spacer = new QWidget;
    spacer->setObjectName(flexible ? flexibleSpace : space);
    if (flexible) {
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    } else {
        spacer->setFixedWidth(spaceWidth);
    }
    auto* action = new QWidgetAction(this);
    // The action takes ownership of the widget, so deleting the action on removal deletes the
    // spacer too.
    action->setDefaultWidget(spacer);
    return own(action);
}

QAction* ItemToolbar::makeItem(const QString& identifier) {
    if (identifier == space || identifier == flexibleSpace) {
        return makeSpace(identifier == flexibleSpace);
    }
    if (identifier == section) {
        auto* switcher = new SectionSwitcher;
        connect(switcher, &SectionSwitcher::sectionChosen, this, &ItemToolbar::sectionChosen);
        auto* action = new QWidgetAction(this);
        action->setDefaultWidget(switcher);
        return own(action);
    }
    if (identifier == installUpdate) {
        auto* button = new ThemeToolbarButton;
        button->setObjectName(QStringLiteral("installUpdate"));
        button->setAutoRaise(true);
        button->setIcon(toolbarIcon(QStringLiteral("arrow.up.circle.fill"), systemGreen()));
        //: Toolbar update button
        button->setText(toolbarText("Update"));
        //: Toolbar update button
        button->setAccessibleName(toolbarText("Install Update"));
        connect(button, &QToolButton::clicked, this, [] { AppUpdateStatus::shared().install(); });
        auto* action = new QWidgetAction(this);
        action->setDefaultWidget(button);
        action->setText(button->text());
        return own(action);
    }
    return nullptr;
}

SectionSwitcher* ItemToolbar::sectionSwitcher() const {
    auto* action = qobject_cast<QWidgetAction*>(item(section));
    return action ? qobject_cast<SectionSwitcher*>(action->defaultWidget()) : nullptr;
}

void ItemToolbar::updateSectionSwitcher(bool isHubSelected, bool hasUnseenHubMessages) {
    if (SectionSwitcher* switcher = sectionSwitcher()) {
        switcher->update(isHubSelected, hasUnseenHubMessages);
    }
}

// Safe to repeat: a button already present stays where it is and only its texts change, so a newer
// version replaces the older one in the tooltip.
void ItemToolbar::updateAppUpdateItem(const std::optional<QString>& readyVersion) {
    const bool present = contains(installUpdate);
    if (!readyVersion) {
        if (present) {
            removeItem(installUpdate);
        }
        return;
    }
    if (!present) {
        int index = indexOf(section);
        if (index < 0) {
            index = indexOf(leftSidebarToggle);
        }
        // The button goes just after the item found: with the section switch at position 1 it is
        // inserted at 2. For a flexible space the index is not raised, so the button lands before
        // the space.
        if (index >= 0) {
            ++index;
        } else if (const int flexible = indexOf(flexibleSpace); flexible >= 0) {
            index = flexible;
        } else {
            index = static_cast<int>(actions().size());
        }
        insertItem(installUpdate, index);
    }
    // Relies on makeItem giving this identifier a QWidgetAction with a default widget; an override
    // in a subclass must do the same, since both are dereferenced below.
    auto* action = qobject_cast<QWidgetAction*>(item(installUpdate));
    //: Toolbar update button
    const QString tip = toolbarText("Install Quillmar %1 and relaunch").arg(*readyVersion);
    action->setToolTip(tip);
    action->defaultWidget()->setToolTip(tip);
    action->defaultWidget()->setAccessibleName(tip);
}

} // namespace quillmar
