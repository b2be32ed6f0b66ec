/*
 * Runs searches through the outline's search field and checks the summary, the result rows, the
 * selection and the delegate calls. Typed text waits for a short pause, then the outline calls the
 * starter installed by the fixture, which notes the query and passes it to a real
 * NoteSearchSession. Snapshots come back through the outline's handler first and then update the
 * fixture's complete flag, which finished() reads together with the summary. Tests therefore type,
 * wait for finished() and only then look at the rows.
 */
#include "OutlineFixture.h"
#include "platform/core/NotificationCenter.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "sidebar/views/SidebarSearchControlsView.h"
#include "sidebar/views/SidebarSearchOptionButton.h"
#include "storage/FileModel.h"
#include "storage/ItemNames.h"
#include "storage/Notifications.h"
#include "storage/Settings.h"

#include <QLineEdit>
#include <QTest>

namespace quillmar::test {
namespace {

using NodeKind = SpaceOutlineModel::NodeKind;

// Joins a search field, the option buttons and a search session to the outline, and records the
// text of each search that starts.
class OutlineSearchTest : public OutlineTest {
protected:
    // The options are kept in the settings, outside the fixture, and one test switches one on.
    // They are reset before and after each test so that none inherits another's choice.
    OutlineSearchTest() { Settings::setSidebarSearchOptions({}); }
    ~OutlineSearchTest() override { Settings::setSidebarSearchOptions({}); }

    SpaceOutline& startSearching() {
        start();
        outline_->setSearchField(&field);
        outline_->setSearchControlsView(&controls);
        // Short delays keep the tests quick, yet leave a pause in which several typed keys can
        // still be gathered into one search.
        outline_->setSearchDelays(std::chrono::milliseconds(20), std::chrono::milliseconds(20));
        outline_->setSearchStarter([this](NoteSearchQuery query, std::vector<NoteSearchRoot> roots,
                                          NoteSearchSession::SnapshotHandler handler) {
            started.append(query.text());
            // Must be cleared before the session starts. Otherwise finished() could take the end
            // of the previous search for the end of this one.
            complete = false;
            session.start(std::move(query), std::move(roots),
                          [this, handler](const NoteSearchSnapshot& snapshot) {
                              // The outline handles the snapshot before the flag is set, so once
                              // complete is true the final results are already in the rows.
                              handler(snapshot);
                              complete = snapshot.isComplete;
                          });
        });
        outline_->show();
        return *outline_;
    }

    // Types the text into the empty field and waits for a finished search.
    void search(const QString& text) {
        // Clearing first makes the typed keys the whole query, whatever an earlier search left in
        // the field.
        field.clear();
        QTest::keyClicks(&field, text);
        // A failed ASSERT leaves only this helper. The calling test goes on, so its own checks
        // will fail as well.
        ASSERT_TRUE(waitUntil([this] { return finished(); }))
            << outline_->searchSummary().toStdString();
    }
    // The last search ran to its end and its results are shown; a query
    // that starts no search is shown at once.
    bool finished() const {
        // The summary alone is not enough, since a running search may already show counts. The
        // complete flag tells whether more results can follow.
        const QString summary = outline_->searchSummary();
        return outline_->isShowingSearchResults() && !summary.isEmpty() &&
               summary != QStringLiteral("Searching…") && complete;
    }
    QModelIndex resultRow(const QString& path) const { return rowAt(path); }
    QStringList matchPreviews(const QModelIndex& result) const {
        QStringList previews;
        const auto* model = outline_->outlineModel();
        for (int row = 0; row < model->rowCount(result); ++row) {
            previews.append(model->index(row, 0, result).data().toString());
        }
        return previews;
    }

    QLineEdit field;
    SidebarSearchControlsView controls;
    NoteSearchSession session{std::chrono::milliseconds(0)};
    QStringList started;
    // Starts as true so that a query which never reaches the starter, such as one of blanks, still
    // counts as finished.
    bool complete = true;
};

// Builds a result with the given number of empty matches. The summary only counts, so their
// contents do not matter.
NoteSearchResult resultWith(int matches, bool nameMatches = false) {
    NoteSearchResult result;
    result.rootID = QStringLiteral("notes");
    result.nameMatches = nameMatches;
    result.matches.resize(size_t(matches));
    return result;
}

// A note found by its name alone adds to neither number. It only turns "No results" into "No text
// matches".
TEST(SearchSummaryTests, SummaryNamesTheMatchesAndItems) {
    struct Case {
        const char* name;
        std::vector<NoteSearchResult> results;
        bool complete;
        bool limitHit;
        QString summary;
    };
    // At the limit, 9000 + 1000 matches give 10000, the plus sign comes from limitHit, and the
    // third result has no matches, so 2 items are named, not 3.
    const Case cases[] = {
        {"nothing yet", {}, false, false, "Searching…"},
        {"names only", {resultWith(0, true)}, true, false, "No text matches"},
        {"nothing", {}, true, false, "No results"},
        {"one", {resultWith(1)}, true, false, "1 result in 1 item"},
        {"three in one note",
         {resultWith(3), resultWith(0, true)},
         true,
         false,
         "3 results in 1 item"},
        {"several items", {resultWith(2), resultWith(3)}, true, false, "5 results in 2 items"},
        {"at the limit",
         {resultWith(9000), resultWith(1000), resultWith(0, true)},
         true,
         true,
         "10000+ results in 2 items"},
    };
    for (const Case& row : cases) {
        NoteSearchSnapshot snapshot{*NoteSearchQuery::make("x", {}), row.results, row.complete,
                                    row.limitHit};
        EXPECT_EQ(SpaceOutline::searchSummaryText(snapshot), row.summary) << row.name;
    }
}

TEST_F(OutlineSearchTest, TypingQuicklyStartsOneSearchAfterThePause) {
    write(QStringLiteral("a.md"), "abc");
    startSearching();
    QTest::keyClicks(&field, QStringLiteral("ab"));
    // The keys are delivered at once, but the pause has not run out yet, so nothing may have
    // started.
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(controls.isVisible()) << "the options show while the field holds text";
    ASSERT_TRUE(waitUntil([this] { return finished(); }));
    // A single entry shows that the "a" typed on the way did not start a search of its own.
    EXPECT_EQ(started, QStringList{"ab"});
    EXPECT_EQ(outline_->searchSummary(), QStringLiteral("1 result in 1 item"));
}

TEST_F(OutlineSearchTest, ResultsShowTheirMatchesUnderTheNoteWithFolderAndCount) {
    write(QStringLiteral("Work/plan.md"), "alpha beta alpha\nsecond alpha line");
    write(QStringLiteral("other.md"), "nothing here");
    startSearching();
    search(QStringLiteral("alpha"));
    EXPECT_EQ(outline_->searchSummary(), QStringLiteral("3 results in 1 item"));
    // The summary is itself a row at the top level, above the sections. The note without a match
    // does not appear under Notes.
    EXPECT_EQ(titles(), (QStringList{"3 results in 1 item", "Notes"}));
    const QModelIndex plan = resultRow(sourcePath("Work/plan.md"));
    ASSERT_TRUE(plan.isValid());
    EXPECT_EQ(titles(sourceRow()), QStringList{"plan"});
    EXPECT_TRUE(outline_->isExpanded(plan));
    EXPECT_EQ(matchPreviews(plan).size(), 3);
    EXPECT_EQ(matchPreviews(plan).last(), QStringLiteral("second alpha line"));
    const auto detail = outline_->outlineModel()->searchDetail(plan);
    ASSERT_TRUE(detail);
    // The folder is given relative to the source, not as a full path.
    EXPECT_EQ(detail->folderPath, QStringLiteral("Work"));
    EXPECT_EQ(detail->matchCount, 3);

    // Rows of search mode are found again by what they show.
    const auto summary = outline_->outlineModel()->summaryIndex();
    EXPECT_FALSE(outline_->outlineModel()->flags(summary) & Qt::ItemIsSelectable);
    // Row 1 is the second match. In "alpha beta alpha" it begins at offset 11 and is 5 characters
    // long, hence the key 11:5.
    EXPECT_EQ(outline_->selectionIdentifier(outline_->outlineModel()->index(1, 0, plan))->matchKey,
              QStringLiteral("11:5"));
}

TEST_F(OutlineSearchTest, BlankTextAndInvalidExpressionsShowNoSections) {
    write(QStringLiteral("a.md"), "abc");
    startSearching();
    // Blanks start no search, but the outline still enters search mode and shows its summary row.
    search(QStringLiteral("   "));
    EXPECT_EQ(titles(), QStringList{"No results"});
    // Switches on regular expressions, under which the unclosed bracket typed below is an error
    // and not plain text.
    QTest::mouseClick(controls.buttons()[2].second, Qt::LeftButton);
    field.clear();
    QTest::keyClicks(&field, QStringLiteral("(ab"));
    ASSERT_TRUE(
        waitUntil([this] { return titles() == QStringList{"Invalid regular expression"}; }));
    // Neither the blanks nor the broken expression may reach the starter.
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(OutlineSearchTest, OptionsAreSavedAndSearchAtOnce) {
    write(QStringLiteral("a.md"), "Abc abcd");
    startSearching();
    search(QStringLiteral("abc"));
    // Case is ignored at first, so both "Abc" and the start of "abcd" match.
    EXPECT_EQ(outline_->searchSummary(), QStringLiteral("2 results in 1 item"));
    QTest::mouseClick(controls.buttons()[0].second, Qt::LeftButton);
    // With matching case only "abcd" still contains "abc", which leaves 1 result. Whole words stay
    // off, or that one would be lost too.
    ASSERT_TRUE(waitUntil([this] { return outline_->searchSummary() == "1 result in 1 item"; }));
    const NoteSearchOptions saved = Settings::sidebarSearchOptions();
    EXPECT_TRUE(saved.matchCase);
    EXPECT_FALSE(saved.matchWholeWord);
    // The same text appears twice because the changed option ran the search again without any
    // typing.
    EXPECT_EQ(started, (QStringList{"abc", "abc"}));
}

TEST_F(OutlineSearchTest, ACollapsedResultStaysCollapsedAcrossARefreshUntilTheQueryChanges) {
    const QString path = write(QStringLiteral("a.md"), "alpha alpha");
    startSearching();
    search(QStringLiteral("alpha"));
    outline_->collapse(resultRow(sourcePath("a.md")));

    // The third "alpha" changes the summary from 2 to 3 results, which lets the wait below tell
    // the refreshed results from the old ones.
    write(QStringLiteral("a.md"), "alpha alpha alpha");
    NotificationCenter::defaultCenter().post(QString(notifications::searchableContentChanged),
                                             QUrl::fromLocalFile(path));
    ASSERT_TRUE(waitUntil([this] { return outline_->searchSummary() == "3 results in 1 item"; }));
    EXPECT_FALSE(outline_->isExpanded(resultRow(sourcePath("a.md"))));

    // The query becomes "alph", which still finds the note, so its row exists and can be checked
    // for expansion.
    QTest::keyClick(&field, Qt::Key_Backspace);
    // The first search, the refresh and the new query make 3 starts. The count is needed because
    // finished() stays true for the old results until the pause has run out.
    ASSERT_TRUE(waitUntil([this] { return started.size() == 3 && finished(); }));
    EXPECT_TRUE(outline_->isExpanded(resultRow(sourcePath("a.md"))));
}

TEST_F(OutlineSearchTest, ReturnOpensTheFirstMatchAndEscapeGoesBackToTheTreeWithItSelected) {
    write(QStringLiteral("a.md"), "no hit");
    write(QStringLiteral("b.md"), "one hit here");
    startSearching();
    search(QStringLiteral("hit"));
    delegate_.calls.clear();
    QTest::keyClick(&field, Qt::Key_Return);
    // The note is selected first and the match reported after it, so the note is open by the time
    // the match is to be shown.
    EXPECT_EQ(delegate_.calls,
              (QStringList{"select:" + sourcePath("a.md"), "match:" + sourcePath("a.md")}));
    // The current row is the match below the note, although the selection was reported for the
    // note.
    EXPECT_EQ(outline_->outlineModel()->kind(outline_->currentIndex()), NodeKind::match);

    delegate_.calls.clear();
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_FALSE(outline_->isShowingSearchResults());
    EXPECT_EQ(titles(sourceRow()), (QStringList{"a", "b"}));
    EXPECT_EQ(selectedPaths(), QStringList{sourcePath("a.md")});
    // The note is open already, so selecting its row in the restored tree must not open it a
    // second time.
    EXPECT_TRUE(delegate_.calls.isEmpty()) << delegate_.calls.join(", ").toStdString();
    EXPECT_FALSE(controls.isVisible());
}

TEST_F(OutlineSearchTest, TheNoteSelectedBeforeSearchingIsSelectedAmongTheResults) {
    write(QStringLiteral("a.md"), "word");
    write(QStringLiteral("b.md"), "word");
    startSearching();
    // The second note is chosen on purpose: a search that simply selected its first result would
    // pick a.md and fail.
    outline_->selectionModel()->select(rowAt(sourcePath("b.md")),
                                       QItemSelectionModel::ClearAndSelect);
    search(QStringLiteral("word"));
    EXPECT_EQ(selectedPaths(), QStringList{sourcePath("b.md")});
}

TEST_F(OutlineSearchTest, OutsideFilesAreSearchedAndListedFirst) {
    write(QStringLiteral("a.md"), "needle");
    const QString outside = folder_.write(QStringLiteral("outside.md"), "needle");
    startSearching();
    outline_->setUnmanagedItems({FileModel::create(QUrl::fromLocalFile(outside))});
    search(QStringLiteral("needle"));
    // Outside files keep the place they have in the tree, above the sources, and count towards the
    // summary like the others.
    EXPECT_EQ(titles(), (QStringList{"2 results in 2 items", "Unmanaged Files", "Notes"}));
}

} // namespace
} // namespace quillmar::test
