#include "app/MainMenu.h"

#include "app/ToolbarIcons.h"
#include "documents/InsertMarkdownMenu.h"
#include "markdown/MarkdownInsertEdit.h"
#include "platform/core/NotificationCenter.h"
#include "sidebar/views/ContentFindController.h"
#include "storage/Notifications.h"
#include "theme/ItemTypeIcons.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

namespace quillmar {

namespace {

QString menuText(const char* source) {
    return QCoreApplication::translate("MainMenu", source);
}

// The toolbar symbol drawn beside an insert-menu entry.
const char* insertSymbol(MarkdownInsertItem item) {
    switch (item) {
    case MarkdownInsertItem::link:
        return "link";
    case MarkdownInsertItem::checkbox:
        return "checkmark.square";
    case MarkdownInsertItem::media:
        return "photo.on.rectangle";
    case MarkdownInsertItem::header:
        return "number";
    case MarkdownInsertItem::codeBlock:
        return "curlybraces.square";
    case MarkdownInsertItem::inlineCode:
        return "chevron.left.forwardslash.chevron.right";
    case MarkdownInsertItem::table:
        return "tablecells";
    }
    return "";
}

} // namespace

MainMenu::MainMenu(QMenuBar* menuBar)
    : QObject(menuBar)
    , menuBar_(menuBar) {
    //: Main menu
    QMenu* file = menuBar_->addMenu(menuText("&File"));
    //: Main menu, File > New
    addFileMenu_ = file->addMenu(menuText("&New"));
    //: Add menu, new note
    addNote = add(addFileMenu_, "addNote", menuText("&Note"), QKeySequence::New);
    //: Add menu, new kanban board
    addKanban = add(addFileMenu_, "addKanban", menuText("&Kanban Board"));
    //: Add menu, new chat
    addChat = add(addFileMenu_, "addChat", menuText("&Chat"));
    //: Add menu, new folder
    addFolder = add(addFileMenu_, "addFolder", menuText("&Folder"),
                    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    addFileMenu_->addSeparator();
    //: Add menu, a folder of notes to show as a source in the sidebar
    addSource = add(addFileMenu_, "addNoteSource", menuText("&Source..."));
    //: Main menu, File
    openDocument = add(file, "openDocument", menuText("&Open..."), QKeySequence::Open);
    //: Main menu, File: the quick-open panel
    openAnything =
        add(file, "openAnything", menuText("O&pen Quickly..."), QKeySequence(Qt::CTRL | Qt::Key_P));
    file->addSeparator();
    //: Main menu, File
    saveDocument = add(file, "saveDocument", menuText("&Save"), QKeySequence::Save);
    file->addSeparator();
    //: Main menu, File
    quit = add(file, "quit", menuText("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    // The settings window is a window of its own, without this menu bar:
    // the key quits from there too.
    quit->setShortcutContext(Qt::ApplicationShortcut);

    //: Main menu
    QMenu* edit = menuBar_->addMenu(menuText("&Edit"));
    //: Main menu, Edit
    undo = add(edit, "undo", menuText("&Undo"), QKeySequence::Undo);
    undo->setData(QKeySequence::Undo);
    //: Main menu, Edit
    redo = add(edit, "redo", menuText("&Redo"), QKeySequence::Redo);
    redo->setData(QKeySequence::Redo);
    edit->addSeparator();
    //: Main menu, Edit
    cut = add(edit, "cut", menuText("Cu&t"), QKeySequence::Cut);
    cut->setData(QKeySequence::Cut);
    //: Main menu, Edit
    copy = add(edit, "copy", menuText("&Copy"), QKeySequence::Copy);
    copy->setData(QKeySequence::Copy);
    //: Main menu, Edit
    paste = add(edit, "paste", menuText("&Paste"), QKeySequence::Paste);
    paste->setData(QKeySequence::Paste);
    //: Main menu, Edit
    selectAll = add(edit, "selectAll", menuText("Select &All"), QKeySequence::SelectAll);
    selectAll->setData(QKeySequence::SelectAll);
    edit->addSeparator();
    //: Main menu, Edit
    find = add(edit, "performFindPanelAction", menuText("&Find..."), QKeySequence::Find);
    find->setData(ContentFindController::ShowFindInterface);
    // Qt's key tables give Replace no key on KDE or a plain X session, so
    // the usual Linux key is set on every desktop.
    //: Main menu, Edit
    findAndReplace = add(edit, "findAndReplace", menuText("Find and Rep&lace..."),
                         QKeySequence(Qt::CTRL | Qt::Key_H));
    findAndReplace->setData(ContentFindController::ShowReplaceInterface);
    // F3 and the Ctrl+G that the find bar's menu shows, whatever the desktop's
    // key table holds.
    //: Main menu, Edit
    findNext = add(edit, "findNext", menuText("Find &Next"));
    findNext->setShortcuts({QKeySequence(Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::Key_G)});
    findNext->setData(ContentFindController::NextMatch);
    //: Main menu, Edit
    findPrevious = add(edit, "findPrevious", menuText("Find Pre&vious"));
    findPrevious->setShortcuts(
        {QKeySequence(Qt::SHIFT | Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)});
    findPrevious->setData(ContentFindController::PreviousMatch);
    //: Main menu, Edit
    useSelectionForFind = add(edit, "useSelectionForFind", menuText("Use S&election for Find"),
                              QKeySequence(Qt::CTRL | Qt::Key_E));
    useSelectionForFind->setData(ContentFindController::SetSearchString);
    edit->addSeparator();
    //: Main menu, Edit: focuses the sidebar's search field
    searchForItem = add(edit, "searchForItem", menuText("Search in &Sidebar"),
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    edit->addSeparator();
    //: Main menu, Edit
    openSettings =
        add(edit, "openSettings", menuText("Sett&ings..."), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    openSettings->setMenuRole(QAction::PreferencesRole);

    //: Main menu
    QMenu* view = menuBar_->addMenu(menuText("&View"));
    //: Main menu, View
    toggleSidebarLeft = add(view, "toggleSidebarLeft", menuText("Show/Hide &Left Sidebar"),
                            QKeySequence(Qt::CTRL | Qt::Key_0));
    //: Main menu, View
    toggleSidebarRight = add(view, "toggleSidebarRight", menuText("Show/Hide &Right Sidebar"),
                             QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_0));
    view->addSeparator();
    //: Main menu, View
    zoomIn = add(view, "zoomInNote", menuText("Zoom &In"), QKeySequence::ZoomIn);
    //: Main menu, View
    zoomOut = add(view, "zoomOutNote", menuText("Zoom &Out"), QKeySequence::ZoomOut);

    //: Main menu
    QMenu* format = menuBar_->addMenu(menuText("F&ormat"));
    buildInsertMarkdownMenu();
    //: Main menu, Format: the insert-markdown submenu
    insertMarkdownMenu_->setTitle(menuText("&Insert"));
    format->addMenu(insertMarkdownMenu_);
    //: Main menu, Format
    toggleSecretContent = add(format, "toggleSecretContent", menuText("&Secret Content"));

    //: Main menu
    QMenu* go = menuBar_->addMenu(menuText("&Go"));
    //: Main menu, Go
    navigateBack = add(go, "navigateBack", menuText("&Back"), QKeySequence::Back);
    //: Main menu, Go
    navigateForward = add(go, "navigateForward", menuText("&Forward"), QKeySequence::Forward);
    //: Main menu, Go: focuses the open document
    gotoChatbox = add(go, "gotoChatbox", menuText("Go to &Document"));

    //: Main menu
    QMenu* window = menuBar_->addMenu(menuText("&Window"));
    //: Main menu, Window
    minimize = add(window, "minimize", menuText("&Minimize"), QKeySequence(Qt::CTRL | Qt::Key_M));
    //: Main menu, Window: brings the main window to the front
    showMainWindow = add(window, "showMainWindow", menuText("&Quillmar"));

    //: Main menu
    QMenu* help = menuBar_->addMenu(menuText("&Help"));
    //: Main menu, Help
    checkForUpdates = add(help, "checkForUpdates", menuText("Check for &Updates..."));
    //: Main menu, Help
    about = add(help, "about", menuText("&About Quillmar"));
    about->setMenuRole(QAction::AboutRole);

    applyTheme();
    NotificationCenter::defaultCenter().addObserver(this, notifications::systemThemeUpdated,
                                                    [this](const Notification&) { applyTheme(); });
}

void MainMenu::applyTheme() {
    const QPalette palette = menuBar_->palette();
    const QColor tint = palette.color(QPalette::WindowText);
    const std::pair<QAction*, std::optional<itemtype::ItemIcon>> addItems[] = {
        {addNote, itemtype::noteItemIcon()},     {addKanban, itemtype::kanbanItemIcon()},
        {addChat, itemtype::chatItemIcon()},     {addFolder, itemtype::folderItemIcon()},
        {addSource, itemtype::sourceItemIcon()},
    };
    for (const auto& [action, icon] : addItems) {
        if (icon) {
            action->setIcon(itemtype::tintedPixmap(icon->image, QSize(16, 16), tint, 2.0));
        }
    }
    for (QAction* action : insertMarkdownMenu_->actions()) {
        action->setIcon(toolbarIcon(action->property("symbol").toString(), palette));
    }
}

QAction* MainMenu::add(QMenu* menu, const char* name, const QString& title,
                       const QKeySequence& shortcut) {
    QAction* action = menu->addAction(title);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    commands_.append(action);
    return action;
}

void MainMenu::buildInsertMarkdownMenu() {
    insertMarkdownMenu_ = new QMenu(menuBar_);
    for (const MarkdownInsertItem item : insertMarkdownItems()) {
        QAction* action = insertMarkdownMenu_->addAction(insertMarkdownMenuTitle(item));
        action->setData(static_cast<int>(item));
        action->setProperty("symbol", QString::fromLatin1(insertSymbol(item)));
    }
}

QList<QAction*> MainMenu::commands() const {
    return commands_;
}

} // namespace quillmar
