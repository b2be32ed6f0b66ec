#include "ApplicationFixture.h"
#include "WindowInput.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "markdown/MarkdownInsertEdit.h"
#include "platform/text/LayoutManager.h"
#include "widgets/MDTableModel.h"
#include "widgets/MDTableViewController.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

namespace quillmar::test {
namespace {

// A note whose table has a header and two rows, with text after it.
const QByteArray tripsMarkdown = "# Trips\n\n"
                                 "| Name | City |\n"
                                 "| --- | --- |\n"
                                 "| Ann | Oslo |\n"
                                 "| Bob | Rome |\n\n"
                                 "The end.\n";

class TableWindowTest : public ApplicationFixture {
protected:
    // Launches with the note open; its editor once the note's table shows,
    // none when it does not.
    NoteTextView* launchShowingTable(const QUrl& note) {
        launch({note});
        return shownTableNote();
    }
    // The editor once the note with the table shows it, none when it does not.
    NoteTextView* shownTableNote() {
        MainViewController& pane = app().mainViewController();
        if (!waitUntil([&] {
                return pane.shownNote() &&
                       pane.shownNote()->textView()->string() == QString::fromUtf8(tripsMarkdown);
            }))
            return nullptr;
        NoteTextView* text = pane.shownNote()->textView();
        return waitUntil([&] { return shownTable(text) != nullptr; }) ? text : nullptr;
    }
};

// The text of Ann's city cell in the note's file; empty without that row.
QByteArray annsCityInFile(const QUrl& note) {
    for (const QByteArray& line : readFile(note).split('\n')) {
        if (line.startsWith("| Ann |"))
            return line.split('|').value(2).trimmed();
    }
    return {};
}

// Opens Ann's city cell with a double-click and gives the window the focus;
// the cell's field, none when it did not open.
QLineEdit* openAnnsCity(QWidget& window, NoteTextView* text) {
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return nullptr;
    MDTableViewController* table = shownTable(text);
    const QRect cell = table->tableView()->visualRect(table->model()->index(0, 1));
    QTest::mouseDClick(table->tableView()->viewport(), Qt::LeftButton, {}, cell.center());
    if (!waitUntil([&] { return table->editorField() != nullptr; }))
        return nullptr;
    table->editorField()->selectAll();
    return table->editorField();
}

// A wheel turn the way the window system delivers it: to the widget under
// the pointer, travelling up its parents until one takes it.
void turnWheel(QWidget* window, QPoint position, QPoint angleDelta) {
    QWidget* target = window->childAt(position);
    if (!target)
        target = window;
    QWheelEvent event(target->mapFrom(window, position), window->mapToGlobal(position), QPoint(),
                      angleDelta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(target, &event);
}

// A person opens a note with a table, double-clicks a cell, types and
// presses Tab: the table is shown as a table, the next cell's editor opens
// on the rebuilt widget, and the file on disk holds the new markdown.
TEST_F(TableWindowTest, EditingACellAndPressingTabWritesTheNote) {
    const QUrl note = writeFile("Documents/Quillmar/Trips.md", tripsMarkdown);
    NoteTextView* text = launchShowingTable(note);
    ASSERT_TRUE(text);
    MDTableViewController* table = shownTable(text);
    EXPECT_EQ(table->model()->rowCount(), 2);
    EXPECT_EQ(table->header().size(), 2);
    EXPECT_GT(table->view()->height(), 0);

    const QRect cell = table->tableView()->visualRect(table->model()->index(0, 1));
    QTest::mouseDClick(table->tableView()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(waitUntil([&] { return table->editorField() != nullptr; }));
    QLineEdit* field = table->editorField();
    EXPECT_EQ(field->text(), "Oslo");
    field->selectAll();
    QTest::keyClicks(field, "Bergen");
    QTest::keyClick(field, Qt::Key_Tab);

    ASSERT_TRUE(waitUntil([&] {
        MDTableViewController* now = shownTable(text);
        return now && now->editedCell() == std::pair(3, 0);
    })) << "Tab opens the next cell on the rebuilt table";
    EXPECT_EQ(shownTable(text)->editorField()->text(), "Bob");
    EXPECT_TRUE(waitUntil([&] {
        return readFile(note) == "# Trips\n\n"
                                 "| Name | City |\n"
                                 "| --- | --- |\n"
                                 "| Ann | Bergen |\n"
                                 "| Bob | Rome |\n\n"
                                 "The end.\n";
    })) << readFile(note).toStdString();
}

// A single click on a row selects it and gives the table the keys: typing and
// Return change nothing in the note (its caret lies elsewhere), and the
// arrow keys move the selected row.
TEST_F(TableWindowTest, KeysWhileARowIsSelectedStayInTheTable) {
    const QUrl note = writeFile("Documents/Quillmar/Trips.md", tripsMarkdown);
    NoteTextView* text = launchShowingTable(note);
    ASSERT_TRUE(text);
    // The desktop activates a window that opens.
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window(), hangGuardMs));
    clickText(text, tripsMarkdown.indexOf("The end."));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == text; }));
    MDTableViewController* table = shownTable(text);
    QTableView* rows = table->tableView();
    QWindow* window = text->window()->windowHandle();
    const auto selectedRows = [&] { return rows->selectionModel()->selectedRows(); };

    const QPoint cell = rows->viewport()->mapTo(
        text->window(), rows->visualRect(table->model()->index(0, 1)).center());
    QTest::mouseClick(window, Qt::LeftButton, {}, cell);
    ASSERT_TRUE(waitUntil([&] { return selectedRows().size() == 1; }));
    EXPECT_EQ(selectedRows().front().row(), 0);
    const Range caret = text->selectedRange();

    for (const Qt::Key key : {Qt::Key_Z, Qt::Key_Q, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space,
                              Qt::Key_Backspace, Qt::Key_Delete})
        QTest::keyClick(window, key);
    QTest::keyClick(window, Qt::Key_Down);
    ASSERT_TRUE(
        waitUntil([&] { return selectedRows().size() == 1 && selectedRows().front().row() == 1; }));
    EXPECT_EQ(text->string().toStdString(), tripsMarkdown.toStdString());
    EXPECT_EQ(text->selectedRange().location, caret.location);
    EXPECT_EQ(text->selectedRange().length, caret.length);
    EXPECT_EQ(QApplication::focusWidget(), rows);
}

// Typing in a cell is typing in the note: a person who pauses in the cell
// finds the file written after the note's save delay, and the cell still
// open with its caret where it was (after a space the source drops), so
// the next word goes on from there.
TEST_F(TableWindowTest, WhatIsTypedInAnOpenCellIsSavedAfterTheSaveDelay) {
    const QUrl note = writeFile("Documents/Quillmar/Trips.md", tripsMarkdown);
    NoteTextView* text = launchShowingTable(note);
    ASSERT_TRUE(text);
    QLineEdit* field = openAnnsCity(window(), text);
    ASSERT_TRUE(field);
    QTest::keyClicks(field, "New ");

    ASSERT_TRUE(waitUntil([&] { return annsCityInFile(note) == "New"; }))
        << readFile(note).toStdString();
    MDTableViewController* table = shownTable(text);
    ASSERT_TRUE(table && table->editedCell() == std::pair(2, 1));
    QLineEdit* reopened = table->editorField();
    EXPECT_EQ(reopened->text(), "New ");
    EXPECT_EQ(reopened->cursorPosition(), 4);
    EXPECT_EQ(QApplication::focusWidget(), reopened);
    QTest::keyClicks(reopened, "York");
    QTest::keyClick(reopened, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return annsCityInFile(note) == "New York"; }))
        << readFile(note).toStdString();
}

// A person types into a cell and, still in it, opens another note (handed
// in by the desktop, so nothing else takes the focus first): the file of the
// first note holds what was typed.
TEST_F(TableWindowTest, WhatIsTypedInAnOpenCellIsSavedWhenAnotherNoteOpens) {
    const QUrl note = writeFile("Documents/Quillmar/Trips.md", tripsMarkdown);
    const QUrl other = writeFile("Documents/Quillmar/Other.md", "Other\n");
    NoteTextView* text = launchShowingTable(note);
    ASSERT_TRUE(text);
    QLineEdit* field = openAnnsCity(window(), text);
    ASSERT_TRUE(field);
    QTest::keyClicks(field, "Bergen");

    app().openMarkdownFiles({other});
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil(
        [&] { return pane.shownNote() && pane.shownNote()->textView()->string() == "Other\n"; }));
    EXPECT_EQ(annsCityInFile(note), "Bergen") << readFile(note).toStdString();
}

// The pointer rests on a table with a selected row, its hover buttons
// showing, while the program quits and its window is destroyed: no widget
// of the table reaches the editor being destroyed, and the next start shows
// the note and its table again.
TEST_F(TableWindowTest, AWindowDestroyedWithThePointerOnATableGoesCleanly) {
    const QUrl note = writeFile("Documents/Quillmar/Trips.md", tripsMarkdown);
    NoteTextView* text = launchShowingTable(note);
    ASSERT_TRUE(text);
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    MDTableViewController* table = shownTable(text);
    const QPoint cell = table->tableView()->viewport()->mapTo(
        &window(), table->tableView()->visualRect(table->model()->index(1, 0)).center());
    QTest::mouseClick(window().windowHandle(), Qt::LeftButton, {}, cell);
    QTest::mouseMove(window().windowHandle(), cell + QPoint(1, 0));
    ASSERT_TRUE(waitUntil([&] {
        return table->columnMenuButton()->isVisible() && table->rowMenuButton()->isVisible();
    }));

    relaunch({note});
    EXPECT_TRUE(shownTableNote());
}

// Inserting a table from the editor's menu opens its first header cell.
TEST_F(TableWindowTest, AnInsertedTableEditsItsFirstHeaderCell) {
    const QUrl note = writeFile("Documents/Quillmar/New.md", "Plan\n");
    launch({note});
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil(
        [&] { return pane.shownNote() && pane.shownNote()->textView()->string() == "Plan\n"; }));
    NoteTextView* text = pane.shownNote()->textView();
    text->setSelectedRange(Range(5, 0));
    pane.insertMarkdown(MarkdownInsertItem::table);
    ASSERT_TRUE(waitUntil([&] {
        MDTableViewController* table = shownTable(text);
        return table && table->editedCell() == std::pair(0, 0);
    }));
    QLineEdit* field = shownTable(text)->editorField();
    field->selectAll();
    QTest::keyClicks(field, "Day");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return readFile(note).contains("| Day "); }))
        << readFile(note).toStdString();
}

// Over a table that fits, the wheel scrolls the note; the table keeps still.
TEST_F(TableWindowTest, WheelOverATableThatFitsScrollsTheNote) {
    QByteArray markdown;
    for (int line = 0; line < 80; ++line)
        markdown += "Line " + QByteArray::number(line) + "\n\n";
    markdown += "| A | B |\n| --- | --- |\n| 1 | 2 |\n\n";
    for (int line = 0; line < 80; ++line)
        markdown += "More " + QByteArray::number(line) + "\n\n";
    const QUrl note = writeFile("Documents/Quillmar/Long.md", markdown);
    launch({note});
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil(
        [&] { return pane.shownNote() && pane.shownNote()->textView()->string() == markdown; }));
    NoteTextView* text = pane.shownNote()->textView();
    text->scrollRangeToVisible(Range(markdown.indexOf("| A"), 0));
    // A person scrolls until the whole table is in sight.
    ASSERT_TRUE(waitUntil([&] {
        MDTableViewController* table = shownTable(text);
        if (!table)
            return false;
        const QRect frame(table->view()->mapTo(text->viewport(), QPoint()), table->view()->size());
        if (text->viewport()->rect().contains(frame))
            return true;
        text->verticalScrollBar()->setValue(text->verticalScrollBar()->value() + frame.y() - 200);
        return false;
    }));
    MDTableViewController* table = shownTable(text);
    QWidget* window = text->window();
    const QPoint overTable = table->tableView()->viewport()->mapTo(
        window, table->tableView()->visualRect(table->model()->index(0, 0)).center());
    ASSERT_EQ(window->childAt(overTable), table->tableView()->viewport());
    const int before = text->verticalScrollBar()->value();
    turnWheel(window, overTable, QPoint(0, -120));
    EXPECT_GT(text->verticalScrollBar()->value(), before);
}

} // namespace
} // namespace quillmar::test
