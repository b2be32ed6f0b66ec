/*
 * Checks how rows are picked, ordered and labelled, without the panel. rows() with empty text
 * gives the recent items and searchResults goes through the sources' trees; both yield
 * OpenAnythingItem values, which describe() flattens into one string a row. locationText then
 * joins the source's title and the folder path. The fixture's work and home folders are sources,
 * searched in that order, while outside belongs to neither. The last test checks the name and path
 * helpers on bare URLs.
 */
#include "ShellFixture.h"
#include "app/shell/OpenAnythingResults.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quillmar {
namespace {

// "name|type|folder path" for each row.
std::vector<std::string> describe(const QList<OpenAnythingItem>& items) {
    // An empty folder path leaves a bar at the end, as in Meal plan|md|. GoogleTest prints
    // std::string readably when rows differ.
    std::vector<std::string> rows;
    for (const auto& item : items) {
        rows.push_back(QStringList{item.name, item.type, item.folderPath}.join('|').toStdString());
    }
    return rows;
}

using Rows = std::vector<std::string>;

QString locationOfRow(const QList<OpenAnythingItem>& items, const QString& name) {
    for (const auto& item : items) {
        if (item.name == name) {
            return OpenAnythingResults::locationText(item);
        }
    }
    // A text no real row gives, so a missing row shows up as a failed comparison at the caller.
    return QStringLiteral("<no row>");
}

class OpenAnythingResultsTest : public test::ShellFixture {};

TEST_F(OpenAnythingResultsTest, SearchFindsNamesAndWholeMatchingFoldersInTreeOrder) {
    work.write("Project Plan.md", "");
    work.write("plans.llm", "");
    work.write("image.png", "");
    work.write("Planning/Budget.md", "");
    work.write("Planning/deep/Notes.md", "");
    work.write("Planning/photo.png", "");
    work.write("Other/Sub/plan-b.md", "");
    work.write("Other/Sub/unrelated.md", "");
    work.write("Roadmap.kanban/main.json", "{}");
    work.write("Plan board.kanban/main.json", "{}");
    home.write("Meal plan.md", "");

    // Planning matches as a folder, so Budget and Notes are listed though their own names do not
    // match, while photo.png is left out for its type. In Other/Sub only plan-b matches, by its
    // own name. A board is one row, and the main.json inside it is not listed.
    const auto rows = OpenAnythingResults::searchResults("plan");
    // Folders come first in a folder, then boards, then files.
    EXPECT_EQ(describe(rows),
              (Rows{"plan-b|md|Other/Sub", "Notes|md|Planning/deep", "Budget|md|Planning",
                    "Plan board|kanban|", "plans|llm|", "Project Plan|md|", "Meal plan|md|"}));
    EXPECT_EQ(locationOfRow(rows, "Notes"), "Work › Planning/deep");
    EXPECT_EQ(locationOfRow(rows, "Meal plan"), "Home");
    EXPECT_TRUE(OpenAnythingResults::searchResults("nothing like it").isEmpty());
}

TEST_F(OpenAnythingResultsTest, EmptyTextListsRecentItemsNewestFirst) {
    const QString first = work.write("a/First.md", "");
    const QString second = home.write("Second.llm", "");
    const QString board = work.path() + "/Board.kanban";
    ASSERT_TRUE(QDir().mkpath(board));
    open({first, second, board});

    const auto rows = OpenAnythingResults::rows("");
    EXPECT_EQ(describe(rows), (Rows{"Board|kanban|", "Second|llm|", "First|md|a"}));
    // A file of the tree is the tree's own object, which the outline selects.
    const auto file = std::get<std::shared_ptr<FileModel>>(rows.at(2).item);
    // Comparing shared_ptr compares addresses, so an equal copy of the model would fail here.
    EXPECT_EQ(file, SourceService::shared().sections().first()->rootFolder()->findFile(
                        QUrl::fromLocalFile(first)));
    EXPECT_EQ(OpenAnythingResults::locationText(rows.at(2)), "Work › a");
}

TEST_F(OpenAnythingResultsTest, RecentEntriesThatCannotBeShownAreSkippedButKept) {
    const QString gone = work.write("Gone.md", "");
    const QString picture = work.write("picture.png", "");
    const QString kept = work.write("Kept.md", "");
    open({kept, picture, gone});
    ASSERT_TRUE(QFile::remove(gone));

    EXPECT_EQ(describe(OpenAnythingResults::recentItems()), (Rows{"Kept|md|"}));
    // Building the rows does not prune the list: the removed file and the picture are still
    // stored, newest first.
    EXPECT_EQ(storedRecents(), (QStringList{gone, picture, kept}));
}

TEST_F(OpenAnythingResultsTest, RecentNoteOutsideEverySourceShowsItsFolderUnderHome) {
    const QString path = outside.filePath("loose/Loose.md");
    ASSERT_TRUE(QDir().mkpath(outside.filePath("loose")));
    QFile loose(path);
    ASSERT_TRUE(loose.open(QIODevice::WriteOnly));
    loose.close();
    open({path});

    const auto rows = OpenAnythingResults::recentItems();
    ASSERT_EQ(describe(rows), (Rows{"Loose|md|"}));
    // sliced() cuts the home path off the front, so outside has to lie under the home folder.
    const QString expected = "~" + outside.path().sliced(QDir::homePath().size()) + "/loose";
    EXPECT_EQ(OpenAnythingResults::locationText(rows.first()), expected);
}

TEST_F(OpenAnythingResultsTest, NestedSourceOwnsItsNotes) {
    const QString inner = work.filePath("Inner");
    ASSERT_TRUE(QDir().mkpath(inner));
    SourceService::shared().sections().append(
        std::make_shared<SectionModel>("inner", "Inner source", inner, std::nullopt, true));
    const QString note = work.write("Inner/deep/Note.md", "");
    open({note});

    // The note lies in both Work and Inner. The inner source wins, so its folder path is deep and
    // not Inner/deep.
    EXPECT_EQ(OpenAnythingResults::sourceContaining(QUrl::fromLocalFile(note))->id(), "inner");
    const auto rows = OpenAnythingResults::recentItems();
    ASSERT_EQ(describe(rows), (Rows{"Note|md|deep"}));
    EXPECT_EQ(OpenAnythingResults::locationText(rows.first()), "Inner source › deep");
}

// GoogleTest does not allow TEST and TEST_F in one suite, hence the separate suite name.
TEST(OpenAnythingResultsNamesTest, FolderPathsAndNames) {
    const struct {
        const char* item;
        const char* source;
        const char* folderPath;
    } rows[] = {
        {"/s/a.md", "/s", ""},       {"/s/x/y/a.md", "/s", "x/y"},
        {"/s/x/../a.md", "/s/", ""}, {"/t/u/a.md", "/s/v", "../../t/u"},
        {"/s/a.md", "", ""},         {"/a.md", "/s", ".."},
    };
    // Paths are cleaned first, so x/.. cancels out, and then taken relative to the source: from
    // /s/v to /t/u is two steps up, ../../t/u. An empty source gives an empty path.
    for (const auto& row : rows) {
        EXPECT_EQ(OpenAnythingResults::folderPath(QUrl::fromLocalFile(row.item), row.source),
                  row.folderPath)
            << row.item << " in " << row.source;
    }
    // Only the last suffix is dropped, a leading dot does not start one, and a path without a file
    // name becomes Untitled.
    EXPECT_EQ(OpenAnythingResults::itemName(QUrl::fromLocalFile("/s/Plan.v2.md")), "Plan.v2");
    EXPECT_EQ(OpenAnythingResults::itemName(QUrl::fromLocalFile("/s/.hidden")), ".hidden");
    EXPECT_EQ(OpenAnythingResults::itemName(QUrl::fromLocalFile("/")), "Untitled");
    EXPECT_TRUE(OpenAnythingResults::qualifies(u"KANBAN"));
    EXPECT_FALSE(OpenAnythingResults::qualifies(u"board"));
}

} // namespace
} // namespace quillmar
