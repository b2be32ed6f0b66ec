#include "ApplicationFixture.h"
#include "HandPointer.h"
#include "WindowInput.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "support/TestSupport.h"
#include "widgets/MDTableModel.h"
#include "widgets/MDTableOverlayButton.h"
#include "widgets/MDTableView.h"
#include "widgets/MDTableViewController.h"

#include <QApplication>
#include <QLineEdit>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

// Its delimiter line is written without spaces, so that a new column shows
// whether its delimiter cell takes the same form.
const QByteArray tripsMarkdown = "# Trips\n\n"
                                 "| Name | City | Days |\n"
                                 "|---|:---:|---|\n"
                                 "| Ann | Oslo | 3 |\n"
                                 "| Bob | Rome | 5 |\n\n"
                                 "The end.\n";

// A command of a hover button's menu, chosen on a body cell; what the person
// then types into the cell the command opens (none when it opens none); and
// the note the file holds afterwards.
struct MenuCommand {
    const char* name;
    int row;
    int column;
    const char* title;
    const char* typed;
    const char* note;
};

void PrintTo(const MenuCommand& command, std::ostream* out) {
    *out << command.name;
}

std::string caseName(const testing::TestParamInfo<MenuCommand>& info) {
    return info.param.name;
}

// A note with a table, opened at launch, used with the real pointer and
// keyboard under a window manager: a click on a body cell selects its row and
// shows the hover buttons, and a press on a button opens its menu.
class TableMenuButtonTest : public ApplicationFixture,
                            public testing::WithParamInterface<MenuCommand> {
protected:
    void SetUp() override {
        // Every machine that runs the tests has it (scripts/install-deps.sh).
        ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty())
            << "xdotool is not installed";
        ApplicationFixture::SetUp();
    }

    // Launches with the note open and clicks the body cell of the command.
    void launchAndClickCell() {
        note = writeFile("Documents/Quillmar/Trips.md", tripsMarkdown);
        launch({note});
        ASSERT_TRUE(showActive(window()));
        MainViewController& pane = app().mainViewController();
        ASSERT_TRUE(waitUntil([&] {
            return pane.shownNote() && pane.shownNote()->textView()->string() == tripsMarkdown &&
                   shownTable(pane.shownNote()->textView());
        }));
        text = pane.shownNote()->textView();
        table = shownTable(text);
        const QRect cell = table->tableView()->visualRect(
            table->model()->index(GetParam().row, GetParam().column));
        ASSERT_TRUE(hand.click(*table->tableView()->viewport(), cell.center()));
    }

    // Presses the button, chooses the command in the menu it opens and types
    // into the cell it opens, then waits for the file.
    void chooseFrom(MDTableOverlayButton* button) {
        ASSERT_TRUE(waitUntil([&] { return button->isVisible(); }));
        ASSERT_TRUE(
            hand.chooseFromMenu(*button, button->rect().center(), 1, nullptr, {GetParam().title}));
        if (GetParam().typed) {
            ASSERT_TRUE(waitUntil([&] {
                MDTableViewController* now = shownTable(text);
                return now && now->editorField() &&
                       QApplication::focusWidget() == now->editorField();
            }));
            ASSERT_TRUE(typeText(GetParam().typed));
            ASSERT_TRUE(pressKeys({"Return"}));
        }
        EXPECT_TRUE(waitUntil([&] { return readFile(note) == GetParam().note; }))
            << readFile(note).toStdString();
    }

    QUrl note;
    NoteTextView* text = nullptr;
    MDTableViewController* table = nullptr;
    HandPointer hand;
};

using TableRowButtonTest = TableMenuButtonTest;

// The row button shows beside the clicked row; its menu's commands change
// that row, a new row takes what is typed into its first cell, and the file
// holds the result.
TEST_P(TableRowButtonTest, TheChosenCommandChangesTheRowItWasShownFor) {
    launchAndClickCell();
    ASSERT_TRUE(waitUntil([&] {
        const QModelIndexList selected = table->tableView()->selectionModel()->selectedRows();
        return selected.size() == 1 && selected.front().row() == GetParam().row;
    }));
    chooseFrom(table->rowMenuButton());
}

// A row added above Bob or below Ann, with Eve typed into it.
constexpr const char* eveBetweenAnnAndBob = "# Trips\n\n"
                                            "| Name | City | Days |\n"
                                            "|---|:---:|---|\n"
                                            "| Ann | Oslo | 3 |\n"
                                            "| Eve  |      |      |\n"
                                            "| Bob | Rome | 5 |\n\n"
                                            "The end.\n";

INSTANTIATE_TEST_SUITE_P(
    Commands, TableRowButtonTest,
    testing::Values(MenuCommand{"AddRowAbove", 1, 1, "Add Row Above", "Eve", eveBetweenAnnAndBob},
                    MenuCommand{"AddRowBelow", 0, 1, "Add Row Below", "Eve", eveBetweenAnnAndBob},
                    MenuCommand{"DeleteThisRow", 0, 2, "Delete this Row", nullptr,
                                "# Trips\n\n"
                                "| Name | City | Days |\n"
                                "|---|:---:|---|\n"
                                "| Bob | Rome | 5 |\n\n"
                                "The end.\n"}),
    caseName);

using TableColumnButtonTest = TableMenuButtonTest;

// The column button shows above the column under the pointer; its menu's
// commands change that column, a new column takes what is typed into its
// header cell and has its delimiter cell written as its neighbours are, and
// the file holds the result.
TEST_P(TableColumnButtonTest, TheChosenCommandChangesTheColumnItWasShownFor) {
    launchAndClickCell();
    ASSERT_TRUE(waitUntil([&] { return table->hoveredColumn() == GetParam().column; }));
    chooseFrom(table->columnMenuButton());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TableColumnButtonTest,
    testing::Values(MenuCommand{"AddColumnAfter", 0, 1, "Add Column After", "Km",
                                "# Trips\n\n"
                                "| Name | City | Km  | Days |\n"
                                "|---|:---:|---|---|\n"
                                "| Ann | Oslo |     | 3 |\n"
                                "| Bob | Rome |     | 5 |\n\n"
                                "The end.\n"},
                    MenuCommand{"AddColumnBefore", 1, 1, "Add Column Before", "Km",
                                "# Trips\n\n"
                                "| Name | Km  | City | Days |\n"
                                "|---|---|:---:|---|\n"
                                "| Ann |     | Oslo | 3 |\n"
                                "| Bob |     | Rome | 5 |\n\n"
                                "The end.\n"},
                    MenuCommand{"DeleteThisColumn", 1, 1, "Delete this Column", nullptr,
                                "# Trips\n\n"
                                "| Name | Days |\n"
                                "|---|---|\n"
                                "| Ann | 3 |\n"
                                "| Bob | 5 |\n\n"
                                "The end.\n"}),
    caseName);

} // namespace
} // namespace quillmar::test
