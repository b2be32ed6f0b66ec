#include "sidebar/outline/OutlineItemKind.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/EmojiNames.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/ItemNames.h"
#include "storage/SectionModel.h"
#include "theme/ItemTypeIcons.h"

#include <QContextMenuEvent>
#include <QMenu>

// The context menu: which commands apply to the row it opens on, and the
// "Pin"/"Unpin" title.

namespace quillmar {

namespace {

QIcon iconOf(const std::optional<itemtype::ItemIcon>& icon) {
    return icon ? icon->image : QIcon();
}

} // namespace

// The New submenu is offered everywhere; the row commands are titled here
// and enabled per row.
QMenu* SpaceOutline::contextMenu() {
    if (menuItems_.menu) {
        return menuItems_.menu;
    }
    auto* menu = new QMenu(this);
    menuItems_.menu = menu;

    //: Sidebar menu: submenu that creates items
    QMenu* newMenu = menu->addMenu(tr("New"));
    menuItems_.newItems = newMenu->menuAction();
    //: Add menu
    newMenu->addAction(iconOf(itemtype::noteItemIcon()), tr("Note"), this,
                       [this] { addNewFile(NewFileKind::note); });
    //: Add menu
    newMenu->addAction(iconOf(itemtype::folderItemIcon()), tr("Folder"), this,
                       [this] { addNewFolder(); });
    //: Add menu
    newMenu->addAction(iconOf(itemtype::kanbanItemIcon()), tr("Kanban"), this,
                       [this] { addNewFile(NewFileKind::kanban); });
    //: Add menu
    newMenu->addAction(iconOf(itemtype::chatItemIcon()), tr("Chat"), this,
                       [this] { addNewFile(NewFileKind::chat); });
    newMenu->addSeparator();
    //: Add menu
    newMenu->addAction(iconOf(itemtype::sourceItemIcon()), tr("Add Source"), this, [this] {
        if (onAddSource) {
            onAddSource();
        }
    });
    menu->addSeparator();

    //: Sidebar menu: edit the name of an item
    menuItems_.rename = menu->addAction(tr("Rename"), this, [this] { renameNode(clickedRow_); });
    //: Sidebar menu: show an item in the desktop's file manager
    menuItems_.showInFileManager =
        menu->addAction(tr("Show in File Manager"), this, [this] { showInFileManager(); });
    menu->insertAction(menuItems_.showInFileManager, pinMenuItem());
    //: Sidebar menu: put an emoji in front of a folder's name
    menuItems_.setEmoji = menu->addAction(tr("Choose Emoji…"), this, [this] {
        auto folder = model_->folder(clickedRow_);
        beginEmojiInput(folder ? folder : model_->folder(selectedRow()));
    });
    //: Sidebar menu: remove the emoji in front of a folder's name
    menuItems_.clearEmoji = menu->addAction(tr("Remove Emoji"), this, [this] { clearEmoji(); });
    menu->addSeparator();
    //: Sidebar menu: take a file opened from outside the sources off the list
    menuItems_.removeReference =
        menu->addAction(tr("Remove from List"), this, [this] { removeReference(); });
    //: Sidebar menu: move items to the Trash
    menuItems_.trash = menu->addAction(tr("Move to Trash"), this, [this] { trashItems(); });
    return menu;
}

void SpaceOutline::configureContextMenu(const QModelIndex& clickedRow) {
    contextMenu();
    QAction* pin = pinMenuItem();
    const QList<QAction*> commands{menuItems_.rename,
                                   pin,
                                   menuItems_.showInFileManager,
                                   menuItems_.setEmoji,
                                   menuItems_.clearEmoji,
                                   menuItems_.removeReference,
                                   menuItems_.trash};
    // A hidden action cannot be enabled: all are shown while deciding.
    for (QAction* command : commands) {
        command->setVisible(true);
        command->setEnabled(false);
    }
    menuItems_.newItems->setEnabled(true);

    if (clickedRow.isValid()) {
        if (model_->kind(clickedRow) == SpaceOutlineModel::NodeKind::section) {
            const QString id = model_->section(clickedRow)->id();
            if (id != pinnedSectionID && id != unmanagedSectionID) {
                menuItems_.showInFileManager->setEnabled(true);
            }
        } else {
            menuItems_.rename->setEnabled(true);
            menuItems_.showInFileManager->setEnabled(true);
            menuItems_.trash->setEnabled(true);
            const auto file = model_->file(clickedRow);
            menuItems_.removeReference->setEnabled(file && unmanagedFile(file->url()));
            const QList<QUrl> targets = pinTargetURLs(clickedRow);
            if (!targets.isEmpty()) {
                pin->setEnabled(true);
                const bool allPinned =
                    std::all_of(targets.begin(), targets.end(), [this](const QUrl& url) {
                        return pinnedPaths_.contains(standardizedPath(url));
                    });
                pin->setText(allPinned
                                 //: Sidebar menu: remove an item from the Pinned section
                                 ? tr("Unpin")
                                 //: Sidebar menu: pin an item to the Pinned section
                                 : tr("Pin"));
            }
            const auto folder = model_->folder(clickedRow);
            if (folder && !folder->isRoot() && !isKanbanPackage(*folder)) {
                menuItems_.setEmoji->setEnabled(true);
                menuItems_.clearEmoji->setEnabled(leadingEmoji(folder->displayName()).has_value());
            }
        }
    }
    for (QAction* command : commands) {
        command->setVisible(command->isEnabled());
    }
}

// Search result rows have no menu; every other place has. The menu key opens
// it on the current row.
void SpaceOutline::contextMenuEvent(QContextMenuEvent* event) {
    const bool fromKeyboard = event->reason() == QContextMenuEvent::Keyboard;
    const QModelIndex row = fromKeyboard ? currentIndex() : indexAt(event->pos());
    const auto kind = model_->kind(row);
    if (row.isValid() && (kind == SpaceOutlineModel::NodeKind::summary ||
                          kind == SpaceOutlineModel::NodeKind::match)) {
        return;
    }
    const QPoint position = fromKeyboard && row.isValid()
                                ? viewport()->mapToGlobal(visualRect(row).center())
                                : event->globalPos();
    clickedRow_ = row;
    configureContextMenu(row);
    contextMenu()->exec(position);
    clickedRow_ = QModelIndex();
}

} // namespace quillmar
