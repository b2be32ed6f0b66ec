#pragma once

#include <QKeySequence>
#include <QObject>

class QAction;
class QMenu;
class QMenuBar;

namespace quillmar {

// The main window's menu bar in the Linux order: File, Edit, View, Format,
// Go, Window, Help. The macOS application menu's items sit where Linux users
// look for them: Settings under Edit, Quit under File, About under Help.
// It only builds the items; the application delegate connects and validates
// them. Every command action is named after its command (objectName), so
// tests and validation find it.
class MainMenu : public QObject {
    Q_OBJECT
public:
    explicit MainMenu(QMenuBar* menuBar);

    QMenuBar* menuBar() const { return menuBar_; }
    // The Add menu (new note, board, chat, folder), also popped up by the left
    // sidebar's add button.
    QMenu* addFileMenu() const { return addFileMenu_; }
    QMenu* insertMarkdownMenu() const { return insertMarkdownMenu_; }

    // File
    QAction* addNote = nullptr;
    QAction* addKanban = nullptr;
    QAction* addChat = nullptr;
    QAction* addFolder = nullptr;
    QAction* addSource = nullptr;
    QAction* openDocument = nullptr;
    QAction* openAnything = nullptr;
    QAction* saveDocument = nullptr;
    QAction* quit = nullptr;
    // Edit; the editing items carry their QKeySequence::StandardKey and the
    // find items their find-bar action as data.
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    QAction* cut = nullptr;
    QAction* copy = nullptr;
    QAction* paste = nullptr;
    QAction* selectAll = nullptr;
    QAction* find = nullptr;
    QAction* findAndReplace = nullptr;
    QAction* findNext = nullptr;
    QAction* findPrevious = nullptr;
    QAction* useSelectionForFind = nullptr;
    QAction* searchForItem = nullptr;
    QAction* openSettings = nullptr;
    // View
    QAction* toggleSidebarLeft = nullptr;
    QAction* toggleSidebarRight = nullptr;
    QAction* zoomIn = nullptr;
    QAction* zoomOut = nullptr;
    // Format
    QAction* toggleSecretContent = nullptr;
    // Go
    QAction* navigateBack = nullptr;
    QAction* navigateForward = nullptr;
    QAction* gotoChatbox = nullptr;
    // Window
    QAction* minimize = nullptr;
    QAction* showMainWindow = nullptr;
    // Help
    QAction* checkForUpdates = nullptr;
    QAction* about = nullptr;

    // Every command action above, in menu order.
    QList<QAction*> commands() const;
    // The standard editing items, in menu order.
    QList<QAction*> editingItems() const { return {undo, redo, cut, copy, paste, selectAll}; }
    // The items of the find bar, in menu order.
    QList<QAction*> findItems() const {
        return {find, findAndReplace, findNext, findPrevious, useSelectionForFind};
    }

    // Draws the Add and insert items' icons in the theme's colours.
    void applyTheme();

private:
    QAction* add(QMenu* menu, const char* name, const QString& title,
                 const QKeySequence& shortcut = {});
    // The seven insert-markdown items, in their order.
    void buildInsertMarkdownMenu();

    QMenuBar* menuBar_;
    QMenu* addFileMenu_ = nullptr;
    QMenu* insertMarkdownMenu_ = nullptr;
    QList<QAction*> commands_;
};

} // namespace quillmar
