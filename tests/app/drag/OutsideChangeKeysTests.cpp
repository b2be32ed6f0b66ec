#include "ApplicationFixture.h"
#include "HandPointer.h"
#include "WindowInput.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "widgets/MDTableModel.h"
#include "widgets/MDTableViewController.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

// Where a person's next keys go after another program (a sync tool, a shell)
// changed the note they are in: real keys under a window manager, and the
// file on disk as the end result.
class OutsideChangeKeysTest : public ApplicationFixture {
protected:
    // Launches on the first call, and opens the note in the active window
    // as the desktop hands it in; its editor, none when it does not show.
    NoteTextView* openNote(const QUrl& note) {
        if (!launched_) {
            launch();
            launched_ = showActive(window());
        }
        if (!launched_)
            return nullptr;
        app().openMarkdownFiles({note});
        MainViewController& pane = app().mainViewController();
        const QString text = QString::fromUtf8(readFile(note));
        if (!waitUntil(
                [&] { return pane.shownNote() && pane.shownNote()->textView()->string() == text; }))
            return nullptr;
        return pane.shownNote()->textView();
    }

    // Another program writes the note in place, appending or rewriting it
    // whole; returns once the editor shows what the file holds.
    static bool writeElsewhere(const QUrl& note, NoteTextView* text, const QByteArray& bytes,
                               QIODevice::OpenMode mode) {
        QFile file(note.toLocalFile());
        if (!file.open(mode) || file.write(bytes) != bytes.size())
            return false;
        file.close();
        const QString expected = QString::fromUtf8(readFile(note));
        return waitUntil([&] { return text->string() == expected; });
    }

private:
    bool launched_ = false;
};

// The caret on the empty last line, a line appended by another program took
// its place above the caret, so the next keys were glued to its start
// (" typedfrom the phone"). The line goes above the caret, whether the
// person put the caret there or typed the line break last.
TEST_F(OutsideChangeKeysTest, KeysAfterALineAppendedElsewhereGoOnTheCaretsOwnLine) {
    const struct {
        const char* name;
        QByteArray text;
        // The keys that bring the caret to the empty last line.
        QStringList keys;
    } rows[] = {
        {"caret put there", "Groceries\nMilk\n", {"ctrl+End"}},
        {"line break typed last", "Groceries\nMilk", {"ctrl+End", "Return"}},
    };
    for (const auto& row : rows) {
        const QUrl note =
            writeFile(QStringLiteral("Documents/Quillmar/%1.md").arg(row.name), row.text);
        NoteTextView* text = openNote(note);
        ASSERT_TRUE(text) << row.name;
        ASSERT_TRUE(
            HandPointer().click(*text->viewport(), textRect(text, Range(0, 1)).center().toPoint()))
            << row.name;
        ASSERT_TRUE(pressKeys(row.keys)) << row.name;
        ASSERT_TRUE(waitUntil([&] {
            return readFile(note) == "Groceries\nMilk\n" && text->hasFocus() &&
                   text->selectedRange() == Range(text->string().size(), 0);
        })) << row.name;

        ASSERT_TRUE(writeElsewhere(note, text, "from the phone\n", QIODevice::Append)) << row.name;
        ASSERT_TRUE(typeText("typed")) << row.name;
        EXPECT_TRUE(waitUntil([&] {
            return readFile(note) == "Groceries\nMilk\nfrom the phone\ntyped";
        })) << row.name
            << ": " << readFile(note).toStdString();
    }
}

// A person typed in a table cell, the note was saved, and another program
// then renamed a column of the table: the reload closed the cell and left
// nothing with the keys, so what the person typed next went nowhere. The
// cell's text stays, and the keys go on in the note where the cell's caret
// was.
TEST_F(OutsideChangeKeysTest, KeysAfterAnOutsideChangeGoOnInTheNoteWhereTheCellWas) {
    const QUrl note = writeFile("Documents/Quillmar/Trips.md", "# Trips\n\n"
                                                               "| Name | City |\n"
                                                               "| --- | --- |\n"
                                                               "| Ann | Oslo |\n\n"
                                                               "The end.\n");
    NoteTextView* text = openNote(note);
    ASSERT_TRUE(text);
    ASSERT_TRUE(waitUntil([&] { return shownTable(text) != nullptr; }));
    MDTableViewController* table = shownTable(text);
    ASSERT_TRUE(retypeCell(*table, 0, 1, "Bergen"));
    ASSERT_TRUE(waitUntil([&] { return readFile(note).contains("| Ann | Bergen |"); }));

    QByteArray outside = readFile(note);
    outside.replace("| Name |", "| Who |");
    ASSERT_TRUE(writeElsewhere(note, text, outside, QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(typeText(" done"));
    EXPECT_TRUE(waitUntil([&] {
        return readFile(note) == "# Trips\n\n"
                                 "| Who | City |\n"
                                 "| --- | --- |\n"
                                 "| Ann | Bergen done |\n\n"
                                 "The end.\n";
    })) << readFile(note).toStdString();
}

} // namespace
} // namespace quillmar::test
