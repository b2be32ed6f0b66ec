/*
 * Holds the README's table of keys against the running application. The table is parsed into rows,
 * each row is matched by its command text to menu actions, and each key listed is looked up among
 * the action's shortcuts and then pressed through xdotool. An event filter on the actions records
 * which one the key reached and swallows the event, so the whole table can be walked in one
 * session. The filter has to be in place before the first key is pressed.
 */
#include "ApplicationFixture.h"
#include "Xdotool.h"
#include "app/MainMenu.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "sidebar/views/ContentFindController.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QSet>
#include <algorithm>

namespace quillmar::test {
namespace {

using ShortcutXvfbTest = ApplicationFixture;

// One row of the README's table of keys: the command text and, for each
// command it names ("Find / find and replace"), the keys that run it
// ("F3 or Ctrl+G").
struct ReadmeRow {
    QString command;
    QList<QStringList> keys;
};

// Reads from the header line to the first line that does not begin with a bar. A row "| A / B or C
// | X |" gives the command X and the keys {{A}, {B, C}}: the slash parts commands, "or" parts
// alternatives for one command. A file that cannot be opened fails the test and gives no rows.
QList<ReadmeRow> readmeKeyTable() {
    QFile readme(QStringLiteral(QUILLMAR_SOURCE_DIR "/README.md"));
    EXPECT_TRUE(readme.open(QIODevice::ReadOnly));
    QList<ReadmeRow> rows;
    bool inTable = false;
    for (const QString& line : QString::fromUtf8(readme.readAll()).split('\n')) {
        if (line == u"| Keys | Command |") {
            inTable = true;
            continue;
        }
        if (!inTable || line.startsWith(u"|---")) {
            continue;
        }
        if (!line.startsWith('|')) {
            break;
        }
        // The line begins with a bar, so cell 0 is empty, the keys are cell 1 and the command is
        // cell 2.
        const QStringList cells = line.split('|');
        ReadmeRow row{cells.value(2).trimmed(), {}};
        for (const QString& keys : cells.value(1).split(QStringLiteral(" / "))) {
            row.keys.append(keys.trimmed().split(QStringLiteral(" or ")));
        }
        rows.append(row);
    }
    return rows;
}

// The name xdotool presses for a key, as "ctrl+shift+g".
QString xdotoolKey(const QKeySequence& sequence) {
    // Only the first chord of the sequence is translated.
    const QKeyCombination combination = sequence[0];
    QString name;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        name += QStringLiteral("ctrl+");
    if (modifiers & Qt::AltModifier)
        name += QStringLiteral("alt+");
    if (modifiers & Qt::ShiftModifier)
        name += QStringLiteral("shift+");
    const Qt::Key key = combination.key();
    // Lower case matters: xdotool takes a capital letter as a shifted key, which would add a Shift
    // the shortcut does not have.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return name + QKeySequence(key).toString().toLower();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return name + QKeySequence(key).toString();
    const std::pair<Qt::Key, const char*> named[] = {
        {Qt::Key_Left, "Left"}, {Qt::Key_Right, "Right"}, {Qt::Key_Comma, "comma"},
        {Qt::Key_Plus, "plus"}, {Qt::Key_Minus, "minus"},
    };
    for (const auto& [namedKey, xName] : named) {
        if (key == namedKey)
            return name + QLatin1StringView(xName);
    }
    // Marks the test as failed without stopping it; a key missing from the table above has to be
    // added there.
    ADD_FAILURE() << "no xdotool name for " << sequence.toString().toStdString();
    return {};
}

// Takes the shortcut events of the actions it watches, so that a key reaches
// its command without running it (no quitting, no file dialogs).
class ShortcutCatcher : public QObject {
public:
    QSet<QObject*> reached;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning true ends delivery, so the action is never triggered; other events pass
        // through as usual.
        if (event->type() == QEvent::Shortcut) {
            reached.insert(watched);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Every key of the README's table is a shortcut of the menu command the row
// names, as the menus are built, and a real key press in the note being
// edited reaches that command; Ctrl+H opens the replace row.
TEST_F(ShortcutXvfbTest, EveryKeyTheReadmeListsReachesItsMenuCommandFromTheEditor) {
    launch();
    // Three notes, opened one at a time, make a history: one step back from the third shows the
    // second, with the first behind it and the third ahead.
    QList<QUrl> notes;
    for (const char* name : {"first", "second", "third"})
        notes.append(writeFile(QStringLiteral("elsewhere/%1.md").arg(name), "# Plan\n"));
    for (const QUrl& note : notes)
        ASSERT_TRUE(app().openMarkdownFiles({note}));
    MainMenu& menu = app().mainMenu();
    // Back and forward both have somewhere to go.
    menu.navigateBack->trigger();
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil([&] { return pane.shownNote() && pane.isShowingNote(); }));
    NoteTextView* text = pane.shownNote()->textView();

    ASSERT_TRUE(giveKeyboardTo(*text));
    const QString id = QString::number(window().winId());
    // Qt passes over the shortcut of a disabled action, so the commands are brought up to date for
    // the focused editor before any key is pressed.
    app().validateCommands();

    // The text must equal the README cell exactly, and the actions stand in the order of the key
    // groups: in "Zoom in / out" the first group belongs to zoomIn, the second to zoomOut.
    const std::pair<const char*, QList<QAction*>> commands[] = {
        {"New note", {menu.addNote}},
        {"New folder", {menu.addFolder}},
        {"Open a markdown file", {menu.openDocument}},
        {"Open quickly (find a note by name)", {menu.openAnything}},
        {"Save", {menu.saveDocument}},
        {"Find / find and replace in the open note", {menu.find, menu.findAndReplace}},
        {"Next / previous match", {menu.findNext, menu.findPrevious}},
        {"Use the selected text as the find text", {menu.useSelectionForFind}},
        {"Search all notes in the sidebar", {menu.searchForItem}},
        {"Zoom in / out", {menu.zoomIn, menu.zoomOut}},
        {"Back / forward through opened items", {menu.navigateBack, menu.navigateForward}},
        {"Show or hide the left / right sidebar",
         {menu.toggleSidebarLeft, menu.toggleSidebarRight}},
        {"Settings", {menu.openSettings}},
        {"Quit", {menu.quit}},
    };
    // Watches all the menu's commands, not just the expected one, so a key that reaches the wrong
    // command does not run that either.
    ShortcutCatcher catcher;
    for (QAction* action : menu.commands())
        action->installEventFilter(&catcher);

    const QList<ReadmeRow> rows = readmeKeyTable();
    ASSERT_FALSE(rows.isEmpty());
    for (const ReadmeRow& row : rows) {
        SCOPED_TRACE(row.command.toStdString());
        const auto named =
            std::find_if(std::begin(commands), std::end(commands), [&](const auto& command) {
                return row.command == QLatin1StringView(command.first);
            });
        ASSERT_NE(named, std::end(commands)) << "a row of no known command";
        const QList<QAction*>& actions = named->second;
        // The loop below indexes both lists together, so a row with more or fewer key groups than
        // actions stops the test here.
        ASSERT_EQ(row.keys.size(), actions.size());
        for (qsizetype index = 0; index < actions.size(); ++index) {
            QAction* action = actions[index];
            for (const QString& keyText : row.keys[index]) {
                SCOPED_TRACE(keyText.toStdString());
                const QKeySequence key = QKeySequence::fromString(keyText);
                EXPECT_TRUE(action->shortcuts().contains(key))
                    << action->objectName().toStdString() << " has "
                    << QKeySequence::listToString(action->shortcuts()).toStdString();
                // Alternatives such as "F3 or Ctrl+G" reach the same action; without clearing, the
                // first press would answer for the second.
                catcher.reached.clear();
                ASSERT_TRUE(xdotool({"key", "--window", id, xdotoolKey(key)}));
                // The key comes back through the X server as an event, so it is waited for rather
                // than expected at once.
                EXPECT_TRUE(waitUntil([&] { return catcher.reached.contains(action); }))
                    << action->objectName().toStdString() << " is not reached";
            }
        }
    }

    // Let through, Ctrl+H shows the find bar with its replace row.
    menu.findAndReplace->removeEventFilter(&catcher);
    ContentFindController* find = pane.findController();
    ASSERT_NE(find, nullptr);
    // Ctrl+H may already have been pressed in the loop; the row still being hidden shows that the
    // filter kept the command from running, and that the press below is what opens it.
    ASSERT_FALSE(find->isReplaceRowShown());
    ASSERT_TRUE(xdotool({"key", "--window", id, "ctrl+h"}));
    EXPECT_TRUE(waitUntil([&] { return find->isReplaceRowShown(); }));
}

} // namespace
} // namespace quillmar::test
