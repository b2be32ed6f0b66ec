#include "KanbanBoardWindowSupport.h"
#include "SidebarHandFixture.h"
#include "WindowInput.h"
#include "documents/MainViewController.h"
#include "editor/NoteTextView.h"
#include "kanban/views/KanbanBoardCollectionView.h"
#include "kanban/views/KanbanBoardView.h"
#include "kanban/views/KanbanCardView.h"
#include "kanban/views/KanbanViewController.h"

#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

const QByteArray planNote = "# Plan\n\nPack the tent.\n";
const QByteArray kyotoNote = "# Kyoto\n\nTemples";

// Items opened other than by a click on their row, with the real keyboard
// under a window manager: what the person types next lands in what was
// opened. The notes folder holds the notes Plan and Kyoto and the board
// Trips, whose first column holds the cards Kyoto and Osaka.
class OpeningKeysTest : public SidebarHandTest {
protected:
    void writeItems() {
        plan = writeFile("Documents/Quillmar/Plan.md", planNote).toLocalFile();
        kyoto = writeFile("Documents/Quillmar/Kyoto.md", kyotoNote).toLocalFile();
        board = writeBoardPackage(notesFolder(), "Trips", {{"Kyoto", "Osaka"}, {"Nara"}});
        launchShown({plan, kyoto, board.toLocalFile()});
    }

    // Waits until the main pane shows the note with that text.
    void waitForNote(const QByteArray& text) {
        ASSERT_TRUE(waitUntil([&] { return shownText() && shownText()->string() == text; }));
    }
    // Opens the note from the sidebar and puts the caret into its text with
    // a click, as a person starts typing.
    void typeIntoFromSidebar(const QString& path, const QByteArray& text) {
        openFromSidebar(path);
        waitForNote(text);
        ASSERT_TRUE(hand.click(*shownText()->viewport(),
                               textRect(shownText(), Range(2, 0)).center().toPoint()));
        ASSERT_TRUE(waitUntil([&] { return keysAreIn(shownText()); })) << keyHolder();
    }
    // The board once the main pane shows its columns.
    KanbanViewController* shownBoard() {
        KanbanViewController* shown = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            shown = dynamic_cast<KanbanViewController*>(app().mainViewController().shownChild());
            return shown && shown->collectionView()->columnViews().size() == 2 &&
                   shown->collectionView()->isVisible();
        }));
        return shown;
    }
    static KanbanCardView* card(KanbanViewController* shown, qsizetype index) {
        return shown->collectionView()->columnViews()[0]->cardViews().value(index);
    }
    QString bodyOnDisk(qsizetype index) const {
        return boardOnDisk(board).containers.value(0).cards.value(index).body.value_or(QString());
    }

    QString plan;
    QString kyoto;
    QUrl board;
};

// Back (Alt+Left) and Forward (Alt+Right) from a note being typed in: the
// note they show takes the keys, and the words typed next reach its file.
// The keys stayed with the sidebar, and the words went nowhere.
TEST_F(OpeningKeysTest, BackAndForwardGiveTheKeysToTheNoteTheyShow) {
    writeItems();
    openFromSidebar(plan);
    typeIntoFromSidebar(kyoto, kyotoNote);

    ASSERT_TRUE(pressKeys({"alt+Left"}));
    waitForNote(planNote);
    ASSERT_TRUE(keysAreIn(shownText())) << keyHolder();
    ASSERT_TRUE(pressKeys({"ctrl+End"}));
    ASSERT_TRUE(typeText("Go."));
    EXPECT_TRUE(waitUntil([&] { return readFile(plan) == planNote + "Go."; }))
        << readFile(plan).toStdString();

    ASSERT_TRUE(pressKeys({"alt+Right"}));
    waitForNote(kyotoNote);
    ASSERT_TRUE(keysAreIn(shownText())) << keyHolder();
    ASSERT_TRUE(pressKeys({"ctrl+End"}));
    ASSERT_TRUE(typeText(" and gardens."));
    EXPECT_TRUE(waitUntil([&] { return readFile(kyoto) == kyotoNote + " and gardens."; }))
        << readFile(kyoto).toStdString();
}

enum class Way { quickOpen, back, forward };

struct BoardOpening {
    const char* name;
    Way way;
};

void PrintTo(const BoardOpening& opening, std::ostream* out) {
    *out << opening.name;
}

class BoardOpeningKeysTest : public OpeningKeysTest,
                             public testing::WithParamInterface<BoardOpening> {};

// A board opened by Quick Open, Back or Forward while a note has the keys:
// its first card takes them, and the words typed next reach the card's file.
TEST_P(BoardOpeningKeysTest, TheOpenedBoardsFirstCardTakesTheKeys) {
    writeItems();
    switch (GetParam().way) {
    case Way::quickOpen:
        typeIntoFromSidebar(plan, planNote);
        openQuickly("Trips");
        break;
    case Way::back:
        openFromSidebar(board.toLocalFile());
        ASSERT_NE(shownBoard(), nullptr);
        typeIntoFromSidebar(plan, planNote);
        ASSERT_TRUE(pressKeys({"alt+Left"}));
        break;
    case Way::forward:
        typeIntoFromSidebar(plan, planNote);
        openFromSidebar(board.toLocalFile());
        ASSERT_NE(shownBoard(), nullptr);
        ASSERT_TRUE(pressKeys({"alt+Left"}));
        waitForNote(planNote);
        ASSERT_TRUE(pressKeys({"alt+Right"}));
        break;
    }
    ASSERT_FALSE(HasFatalFailure());
    KanbanViewController* shown = shownBoard();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(keysAreIn(card(shown, 0))) << keyHolder();
    ASSERT_TRUE(pressKeys({"ctrl+End"}));
    ASSERT_TRUE(typeText(" in spring"));
    EXPECT_TRUE(waitUntil([&] { return bodyOnDisk(0) == "Kyoto in spring"; }))
        << bodyOnDisk(0).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ways, BoardOpeningKeysTest,
                         testing::Values(BoardOpening{"QuickOpen", Way::quickOpen},
                                         BoardOpening{"Back", Way::back},
                                         BoardOpening{"Forward", Way::forward}),
                         [](const testing::TestParamInfo<BoardOpening>& info) {
                             return std::string(info.param.name);
                         });

// The board shown, a card of it being typed in, opened again by Quick Open:
// the keys go back to that card rather than to the first.
TEST_F(OpeningKeysTest, TheBoardOpenedAgainGivesTheKeysBackToTheCardTheyLeft) {
    writeItems();
    openFromSidebar(board.toLocalFile());
    KanbanViewController* shown = shownBoard();
    ASSERT_NE(shown, nullptr);
    KanbanCardView* osaka = card(shown, 1);
    ASSERT_TRUE(hand.click(*osaka, osaka->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return keysAreIn(osaka); })) << keyHolder();

    openQuickly("Trips");
    ASSERT_TRUE(waitUntil([&] { return keysAreIn(osaka); })) << keyHolder();
    ASSERT_TRUE(pressKeys({"ctrl+End"}));
    ASSERT_TRUE(typeText(" castle"));
    EXPECT_TRUE(waitUntil([&] { return bodyOnDisk(1) == "Osaka castle"; }))
        << bodyOnDisk(1).toStdString();
    EXPECT_EQ(bodyOnDisk(0), "Kyoto");
}

} // namespace
} // namespace quillmar::test
