#include "ApplicationFixture.h"
#include "HandPointer.h"
#include "WindowInput.h"
#include "app/ApplicationStartup.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "support/TestSupport.h"
#include "widgets/MDTableModel.h"
#include "widgets/MDTableViewController.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

const QByteArray tripsMarkdown = "# Trips\n\n"
                                 "| Name | City |\n"
                                 "| --- | --- |\n"
                                 "| Ann | Oslo |\n\n"
                                 "The end.\n";

// How a person ends the program: the keys xdotool presses.
struct Ending {
    const char* name;
    const char* keys;
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

class CellEditEndTest : public ApplicationFixture, public testing::WithParamInterface<Ending> {};

// A person double-clicks a cell, types a word and, still in the cell, quits
// with Ctrl+Q or has the window manager close the window (Alt+F4), with real
// input under a window manager: once the program's event loop has ended, the
// file holds the word.
TEST_P(CellEditEndTest, TheWordTypedInACellIsWrittenWhenTheProgramEnds) {
    const QUrl note = writeFile("Documents/Quillmar/Trips.md", tripsMarkdown);
    launch({note});
    ApplicationStartup::connectTermination(*qApp, app());
    ASSERT_TRUE(showActive(window()));
    MainViewController& pane = app().mainViewController();
    ASSERT_TRUE(waitUntil([&] {
        return pane.shownNote() && pane.shownNote()->textView()->string() == tripsMarkdown &&
               shownTable(pane.shownNote()->textView());
    }));
    NoteTextView* text = pane.shownNote()->textView();
    MDTableViewController* table = shownTable(text);
    ASSERT_TRUE(retypeCell(*table, 0, 1, "Bergen"));
    ASSERT_TRUE(waitUntil([&] { return table->editorField()->text() == "Bergen"; }));

    // The keys reach the program inside its own event loop, which they end.
    QProcess keys;
    keys.start("xdotool", {"key", GetParam().keys});
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    stuck.start(60000);
    EXPECT_EQ(QApplication::exec(), 0) << "the program did not end";
    keys.waitForFinished();

    EXPECT_EQ(readFile(note).toStdString(), "# Trips\n\n"
                                            "| Name | City |\n"
                                            "| --- | --- |\n"
                                            "| Ann | Bergen |\n\n"
                                            "The end.\n");
}

INSTANTIATE_TEST_SUITE_P(Endings, CellEditEndTest,
                         testing::Values(Ending{"Quit", "ctrl+q"},
                                         Ending{"WindowClosed", "alt+F4"}),
                         [](const testing::TestParamInfo<Ending>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace quillmar::test
