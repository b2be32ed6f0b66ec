#include "HandPointer.h"
#include "KanbanBoardWindowSupport.h"
#include "WindowInput.h"
#include "app/MainMenu.h"
#include "app/RightSidebarViewController.h"
#include "chat/ChatInputTextView.h"
#include "chat/ChatViewController.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "kanban/views/KanbanBoardView.h"
#include "kanban/views/KanbanCardView.h"
#include "kanban/views/KanbanViewController.h"
#include "platform/text/TextView.h"
#include "settings/Preferencer.h"
#include "settings/PreferencesWindowController.h"
#include "settings/SourceListWidget.h"
#include "sidebar/outline/LeftSidebarViewController.h"
#include "sidebar/outline/SpaceOutline.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QWindow>
#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

const QByteArray planMarkdown = "# Plan\n\nPack the tent.\n";
// The note once the person has typed at its end.
const QString typedPlan = QStringLiteral("# Plan\n\nPack the tent. Soon\n");

// Counts the key releases the program's windows receive: a key press has
// been handled once a release that came after it has arrived.
class KeyReleases : public QObject {
public:
    KeyReleases() { qApp->installEventFilter(this); }

    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease && qobject_cast<QWindow*>(watched)) {
            ++count;
        }
        return false;
    }
};

// The standard editing keys pressed for real, under a window manager, while
// different widgets of the running application hold the keyboard; a note has
// an edit typed into it that is not yet saved, and a board is in the notes
// folder.
class EditKeysTest : public KanbanBoardWindowTest {
protected:
    void SetUp() override {
        // Every machine that runs the tests has it (scripts/install-deps.sh).
        ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty())
            << "xdotool is not installed";
        KanbanBoardWindowTest::SetUp();
    }
    // The settings window is the process's one, and stays above the others:
    // left open it would cover the next test's window.
    void TearDown() override {
        Preferencer::shared().closeWindow();
        KanbanBoardWindowTest::TearDown();
    }

    // Launches, opens the note from the sidebar and types at its end.
    void launchTypingInNote() {
        note = writeFile("Documents/Quillmar/Plan.md", planMarkdown);
        writeBoard("Trip", {{"tent", "stove"}});
        launch();
        ASSERT_TRUE(showActive(window()));
        ASSERT_TRUE(waitUntil([&] { return rowAt(note).isValid() && rowAt(package_).isValid(); }));
        ASSERT_TRUE(clickRow(note));
        ASSERT_TRUE(
            waitUntil([&] { return shownText() && shownText()->string() == planMarkdown; }));
        NoteTextView* text = shownText();
        clickText(text, planMarkdown.size() - 1);
        ASSERT_TRUE(waitUntil([&] { return holdsKeys(text); })) << keyHolder();
        ASSERT_TRUE(typeText(" Soon"));
        ASSERT_TRUE(waitUntil([&] { return text->string() == typedPlan; }));
    }

    NoteTextView* shownText() const {
        NoteViewController* shown = app().mainViewController().shownNote();
        return shown ? shown->textView() : nullptr;
    }
    QModelIndex rowAt(const QUrl& url) const {
        return shownOutlineRow(app().spaceOutline(), url.toLocalFile());
    }
    bool clickRow(const QUrl& url) const {
        const SpaceOutline& outline = app().spaceOutline();
        return hand.click(*outline.viewport(), outline.visualRect(rowAt(url)).center());
    }
    // The widget with the keyboard and those around it, for messages.
    static std::string keyHolder() {
        std::string names = "the keys are in";
        for (QWidget* widget = QApplication::focusWidget(); widget;
             widget = widget->parentWidget()) {
            names += std::string(" ") + widget->metaObject()->className();
        }
        return names;
    }
    static bool holdsKeys(const QWidget* widget) {
        QWidget* focus = QApplication::focusWidget();
        return widget && focus && (focus == widget || widget->isAncestorOf(focus));
    }
    QMenu* editMenu() const {
        for (QAction* item : window().menuBar()->actions()) {
            if (item->menu() && item->menu()->actions().contains(app().mainMenu().undo)) {
                return item->menu();
            }
        }
        return nullptr;
    }
    QPoint editMenuTitle() const {
        return window().menuBar()->actionGeometry(editMenu()->menuAction()).center();
    }
    // Presses the keys ("ctrl+shift+z") and waits until the program has
    // handled them.
    void press(const QString& keys) {
        const int released = releases.count + int(keys.count(u'+')) + 1;
        ASSERT_TRUE(pressKeys({keys}));
        ASSERT_TRUE(waitUntil([&] { return releases.count >= released; }));
    }
    // Closes the open menu with Escape and waits until it has gone. The open
    // menu holds the keyboard: the release of the Escape that closes it may
    // reach no window.
    static void closeWithEscape(const QMenu* menu) {
        ASSERT_TRUE(pressKeys({"Escape"}));
        ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); }));
    }

public:
    // The ways the keyboard comes to a widget, each as a person gives it.
    void giveKeysToNote() {
        NoteTextView* text = shownText();
        clickText(text, 0);
        ASSERT_TRUE(waitUntil([&] { return holdsKeys(text); })) << keyHolder();
    }
    void giveKeysToSidebar() {
        ASSERT_TRUE(clickRow(note));
        ASSERT_TRUE(waitUntil([&] { return holdsKeys(&app().spaceOutline()); })) << keyHolder();
    }
    void giveKeysToSearchField() {
        QLineEdit* field = app().leftSidebarViewController().searchField();
        ASSERT_TRUE(hand.click(*field, field->rect().center()));
        ASSERT_TRUE(waitUntil([&] { return holdsKeys(field); })) << keyHolder();
    }
    void giveKeysToChatInput() {
        QWidget* input = app().rightSidebarViewController().noteAssistant().inputTextView();
        ASSERT_TRUE(waitUntil([&] { return input->isVisible(); }));
        ASSERT_TRUE(hand.click(*input, input->rect().center()));
        ASSERT_TRUE(waitUntil([&] { return holdsKeys(input); })) << keyHolder();
    }
    // A click on the board below the cards of its first column.
    void giveKeysToBoard() {
        ASSERT_TRUE(clickRow(package_));
        ASSERT_TRUE(waitUntil([&] {
            board_ = dynamic_cast<KanbanViewController*>(app().mainViewController().shownChild());
            return board_ && column(0) && column(0)->isVisible();
        }));
        KanbanBoardView* list = column(0);
        ASSERT_TRUE(hand.click(*list, QPoint(list->width() / 2, list->height() - 20)));
        ASSERT_TRUE(waitUntil([&] { return holdsKeys(list); })) << keyHolder();
    }
    // The settings window opened with its key, its Source page chosen and
    // then a source in its list.
    void giveKeysToSettings() {
        ASSERT_TRUE(pressKeys({"ctrl+comma"}));
        QWidget* settings = Preferencer::shared().preferencesWindowController().window();
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == settings; }));
        auto* pages = settings->findChild<QListWidget*>(QStringLiteral("settings-sidebar"));
        QListWidgetItem* sourcePage = nullptr;
        for (int row = 0; row < pages->count(); ++row) {
            if (pages->item(row)->data(Qt::AccessibleTextRole) == QStringLiteral("Source")) {
                sourcePage = pages->item(row);
            }
        }
        ASSERT_NE(sourcePage, nullptr);
        ASSERT_TRUE(hand.click(*pages->viewport(), pages->visualItemRect(sourcePage).center()));
        SourceListWidget* sources = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            sources = settings->findChild<SourceListWidget*>();
            return sources && sources->isVisible();
        }));
        ASSERT_TRUE(
            hand.click(*sources->viewport(), sources->visualItemRect(sources->item(0)).center()));
        ASSERT_TRUE(waitUntil([&] { return holdsKeys(sources); })) << keyHolder();
    }
    // The Edit menu opened with a click on its title and closed with Escape,
    // which leaves the keyboard with the menu bar.
    void giveKeysToMenuBarAfterEscape() {
        QMenu* edit = editMenu();
        ASSERT_TRUE(hand.click(*window().menuBar(), editMenuTitle()));
        ASSERT_TRUE(waitUntil([&] { return edit->isVisible(); }));
        closeWithEscape(edit);
        ASSERT_TRUE(waitUntil([&] { return holdsKeys(window().menuBar()); })) << keyHolder();
    }

protected:
    // The note and the board on screen, where shown, and on disk are as the
    // person left them; the note's typed edit may still be unsaved.
    void expectIntact() const {
        if (NoteTextView* text = shownText()) {
            EXPECT_EQ(text->string(), typedPlan);
        }
        const QByteArray noteOnDisk = readFile(note);
        EXPECT_TRUE(noteOnDisk == planMarkdown || noteOnDisk == typedPlan.toUtf8())
            << noteOnDisk.toStdString();
        const KanbanContainerModel column0 = boardOnDisk().containers.value(0);
        EXPECT_EQ(cardIDs(column0), QStringList({"A-0", "A-1"}));
        EXPECT_EQ(column0.cards.value(0).body, "tent");
        if (board_ && board_->view()->isVisible()) {
            EXPECT_EQ(column(0)->cardViews().value(0)->card().body, "tent");
        }
    }

    QUrl note;
    HandPointer hand;
    KeyReleases releases;
};

struct KeyHolder {
    const char* name;
    void (EditKeysTest::*giveKeys)();
};

void PrintTo(const KeyHolder& holder, std::ostream* out) {
    *out << holder.name;
}

class EditKeysHolderTest : public EditKeysTest, public testing::WithParamInterface<KeyHolder> {};

// Every standard editing key, with a text on the clipboard, while a widget
// other than the note holds the keyboard: the program keeps running, and the
// note and the board stay as they were, on screen and on disk. The order
// would empty the note, or paste into it, were the keys to reach it.
TEST_P(EditKeysHolderTest, EveryEditKeyLeavesTheProgramRunningAndTheNoteWhole) {
    launchTypingInNote();
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    (this->*GetParam().giveKeys)();
    ASSERT_FALSE(HasFatalFailure());

    for (const char* keys : {"ctrl+a", "ctrl+c", "ctrl+x", "ctrl+v", "ctrl+z", "ctrl+shift+z"}) {
        SCOPED_TRACE(keys);
        press(keys);
        expectIntact();
    }
    EXPECT_TRUE(waitUntil([&] { return readFile(note) == typedPlan.toUtf8(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Holders, EditKeysHolderTest,
    testing::Values(KeyHolder{"Sidebar", &EditKeysTest::giveKeysToSidebar},
                    KeyHolder{"SearchField", &EditKeysTest::giveKeysToSearchField},
                    KeyHolder{"ChatInput", &EditKeysTest::giveKeysToChatInput},
                    KeyHolder{"Board", &EditKeysTest::giveKeysToBoard},
                    KeyHolder{"Settings", &EditKeysTest::giveKeysToSettings},
                    KeyHolder{"MenuBarAfterEscape", &EditKeysTest::giveKeysToMenuBarAfterEscape}),
    [](const testing::TestParamInfo<KeyHolder>& info) { return std::string(info.param.name); });

// The Edit menu's items act on the field that holds the keys, chosen with
// clicks; with the sidebar's rows holding them, which take none of the
// menu's keys, the items are off and the keys go to the rows themselves:
// Ctrl+C copies the row's name.
TEST_F(EditKeysTest, TheEditMenuActsWhereTheKeysAreOrIsOff) {
    launchTypingInNote();
    giveKeysToSearchField();
    ASSERT_TRUE(typeText("tent"));
    QLineEdit* field = app().leftSidebarViewController().searchField();
    ASSERT_TRUE(waitUntil([&] { return field->text() == "tent"; }));
    QWidget* bar = window().menuBar();
    ASSERT_TRUE(hand.chooseFromMenu(*bar, editMenuTitle(), 1, editMenu(), {"Select All"}));
    ASSERT_TRUE(hand.chooseFromMenu(*bar, editMenuTitle(), 1, editMenu(), {"Cut"}));
    ASSERT_TRUE(waitUntil([&] { return field->text().isEmpty(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "tent");
    ASSERT_TRUE(hand.chooseFromMenu(*bar, editMenuTitle(), 1, editMenu(), {"Paste"}));
    EXPECT_TRUE(waitUntil([&] { return field->text() == "tent"; }));

    giveKeysToSidebar();
    for (QAction* item : app().mainMenu().editingItems()) {
        EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
    }
    QMenu* edit = editMenu();
    ASSERT_TRUE(hand.click(*bar, editMenuTitle()));
    ASSERT_TRUE(waitUntil([&] { return edit->isVisible(); }));
    for (QAction* item : app().mainMenu().editingItems()) {
        EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
    }
    closeWithEscape(edit);

    ASSERT_TRUE(clickRow(note));
    ASSERT_TRUE(waitUntil([&] { return holdsKeys(&app().spaceOutline()); })) << keyHolder();
    press("ctrl+c");
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == "Plan"; }));
    EXPECT_EQ(shownText()->string(), typedPlan);
}

class KeyboardMenuTest : public EditKeysTest, public testing::WithParamInterface<KeyHolder> {};

// The Edit menu opened with Alt+E offers what it offers opened with the
// mouse: the menu bar takes the keys while its menu is open, and the editing
// items follow the text that had them before, which they were turned off
// for. Select All and then Copy, chosen with their letters, act on that
// text.
TEST_P(KeyboardMenuTest, TheEditMenuOpenedWithItsKeyActsOnTheTextThatHadTheKeys) {
    launchTypingInNote();
    (this->*GetParam().giveKeys)();
    ASSERT_FALSE(HasFatalFailure());
    QWidget* holder = QApplication::focusWidget();
    TextView* text = nullptr;
    for (QWidget* widget = holder; widget && !text; widget = widget->parentWidget()) {
        text = qobject_cast<TextView*>(widget);
    }
    ASSERT_NE(text, nullptr) << keyHolder();
    if (text->string().isEmpty()) {
        ASSERT_TRUE(typeText("Which herbs?"));
        ASSERT_TRUE(waitUntil([&] { return text->string() == "Which herbs?"; }));
    }
    const QString whole = text->string();
    QGuiApplication::clipboard()->setText(QStringLiteral("copied before"));
    QMenu* edit = editMenu();
    const MainMenu& menu = app().mainMenu();

    ASSERT_TRUE(pressKeys({"alt+e"}));
    ASSERT_TRUE(waitUntil([&] { return edit->isVisible() && holdsKeys(window().menuBar()); }))
        << keyHolder();
    for (QAction* item : {menu.cut, menu.copy, menu.paste, menu.selectAll}) {
        EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
    }
    ASSERT_TRUE(pressKeys({"a"}));
    ASSERT_TRUE(waitUntil([&] {
        return !edit->isVisible() && text->selectedRange() == Range(0, whole.size());
    })) << keyHolder();
    ASSERT_TRUE(pressKeys({"alt+e"}));
    ASSERT_TRUE(waitUntil([&] { return edit->isVisible(); }));
    ASSERT_TRUE(pressKeys({"c"}));
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == whole; }))
        << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_TRUE(waitUntil([&] { return holdsKeys(holder); })) << keyHolder();
    EXPECT_EQ(text->string(), whole);
    expectIntact();
}

INSTANTIATE_TEST_SUITE_P(
    Holders, KeyboardMenuTest,
    testing::Values(KeyHolder{"Note", &EditKeysTest::giveKeysToNote},
                    KeyHolder{"ChatInput", &EditKeysTest::giveKeysToChatInput}),
    [](const testing::TestParamInfo<KeyHolder>& info) { return std::string(info.param.name); });

class MenuKeysTest : public EditKeysTest, public testing::WithParamInterface<KeyHolder> {};

// Alt with the underlined letter of a menu's title opens that menu wherever
// the keys are, and Escape gives the keys back; Alt with a letter of no menu
// does nothing. Neither types its letter into the note, on screen or on
// disk, nor into the assistant's question.
TEST_P(MenuKeysTest, AltAndAMenusLetterOpensItAndTypesNothing) {
    launchTypingInNote();
    (this->*GetParam().giveKeys)();
    ASSERT_FALSE(HasFatalFailure());
    QWidget* holder = QApplication::focusWidget();
    const auto* question = app().rightSidebarViewController().noteAssistant().inputTextView();

    for (QAction* title : window().menuBar()->actions()) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(title->text());
        if (!title->menu() || mnemonic.isEmpty()) {
            continue;
        }
        const QString letter = QKeySequence(mnemonic[0].key()).toString().toLower();
        SCOPED_TRACE(letter.toStdString());
        // The open menu takes the keys: their releases may go to no window.
        ASSERT_TRUE(pressKeys({"alt+" + letter}));
        EXPECT_TRUE(waitUntil([&] { return title->menu()->isVisible(); }));
        closeWithEscape(title->menu());
        // The first Escape may leave the keys with the menu bar's titles.
        if (!holdsKeys(holder)) {
            ASSERT_TRUE(pressKeys({"Escape"}));
        }
        ASSERT_TRUE(waitUntil([&] { return holdsKeys(holder); })) << keyHolder();
    }
    press("alt+q");
    expectIntact();
    EXPECT_EQ(question->string(), "");
    EXPECT_TRUE(waitUntil([&] { return readFile(note) == typedPlan.toUtf8(); }));
    EXPECT_EQ(shownText()->string(), typedPlan);
}

INSTANTIATE_TEST_SUITE_P(Holders, MenuKeysTest,
                         testing::Values(KeyHolder{"Note", &EditKeysTest::giveKeysToNote},
                                         KeyHolder{"ChatInput", &EditKeysTest::giveKeysToChatInput},
                                         KeyHolder{"Sidebar", &EditKeysTest::giveKeysToSidebar}),
                         [](const testing::TestParamInfo<KeyHolder>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace quillmar::test
