#include "app/shell/NavigationHistory.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

class NavigationHistoryTest : public testing::Test {
protected:
    // A file that exists in the temporary folder.
    QUrl file(const QString& name) const { return QUrl::fromLocalFile(folder.write(name, "x")); }

    test::TemporaryFolder folder;
    NavigationHistory history;
};

TEST_F(NavigationHistoryTest, FreshHistoryGoesNowhere) {
    EXPECT_FALSE(history.canGoBack());
    EXPECT_FALSE(history.canGoForward());
    EXPECT_EQ(history.goBack(), std::nullopt);
    EXPECT_EQ(history.goForward(), std::nullopt);
    EXPECT_EQ(history.index(), -1);
}

TEST_F(NavigationHistoryTest, StepsBackAndForwardThroughExistingEntries) {
    const QUrl a = file("a.md"), b = file("b.md"), c = file("c.md");
    for (const QUrl& url : {a, b, c}) {
        history.push(url);
    }
    EXPECT_TRUE(history.canGoBack());
    EXPECT_FALSE(history.canGoForward());
    EXPECT_EQ(history.goBack(), b);
    EXPECT_EQ(history.goBack(), a);
    EXPECT_EQ(history.goBack(), std::nullopt);
    EXPECT_EQ(history.index(), 0);
    EXPECT_EQ(history.goForward(), b);
    EXPECT_EQ(history.goForward(), c);
    EXPECT_EQ(history.goForward(), std::nullopt);
    EXPECT_EQ(history.index(), 2);
}

TEST_F(NavigationHistoryTest, PushingTheCurrentEntryInAnySpellingKeepsTheForwardPart) {
    folder.write("sub/keep.txt", "x");
    const QUrl a = file("a.md"), b = file("b.md");
    history.push(a);
    history.push(b);
    ASSERT_EQ(history.goBack(), a);
    history.push(QUrl::fromLocalFile(folder.path() + "/sub/../a.md"));
    EXPECT_EQ(history.urls(), (QList<QUrl>{a, b}));
    EXPECT_EQ(history.index(), 0);
    EXPECT_TRUE(history.canGoForward());
}

TEST_F(NavigationHistoryTest, PushingAfterGoingBackDiscardsTheForwardEntries) {
    const QUrl a = file("a.md"), b = file("b.md"), c = file("c.md"), d = file("d.md");
    for (const QUrl& url : {a, b, c}) {
        history.push(url);
    }
    history.goBack();
    history.goBack();
    history.push(d);
    EXPECT_EQ(history.urls(), (QList<QUrl>{a, d}));
    EXPECT_EQ(history.index(), 1);
    EXPECT_FALSE(history.canGoForward());
}

TEST_F(NavigationHistoryTest, KeepsTheNewestHundredEntries) {
    for (int number = 0; number <= 100; ++number) {
        history.push(QUrl::fromLocalFile(folder.filePath(QString("%1.md").arg(number))));
    }
    ASSERT_EQ(history.urls().size(), 100);
    EXPECT_EQ(history.index(), 99);
    EXPECT_EQ(history.urls().first(), QUrl::fromLocalFile(folder.filePath("1.md")));
    EXPECT_EQ(history.urls().last(), QUrl::fromLocalFile(folder.filePath("100.md")));
}

TEST_F(NavigationHistoryTest, SkipsEntriesWhoseFilesAreGone) {
    const QUrl a = file("a.md"), b = file("b.md"), c = file("c.md");
    for (const QUrl& url : {a, b, c}) {
        history.push(url);
    }
    ASSERT_TRUE(QFile::remove(b.toLocalFile()));
    EXPECT_EQ(history.goBack(), a);
    EXPECT_EQ(history.index(), 0);
    EXPECT_EQ(history.goForward(), c);
    EXPECT_EQ(history.urls().size(), 3);
}

TEST_F(NavigationHistoryTest, StaysPutWhenEveryEarlierEntryIsMissing) {
    history.push(QUrl::fromLocalFile(folder.filePath("gone.md")));
    history.push(file("here.md"));
    EXPECT_FALSE(history.canGoBack());
    EXPECT_EQ(history.goBack(), std::nullopt);
    EXPECT_EQ(history.index(), 1);
}

TEST_F(NavigationHistoryTest, BoardPackageFoldersCountAsExisting) {
    ASSERT_TRUE(QDir(folder.path()).mkpath("Plan.kanban"));
    history.push(QUrl::fromLocalFile(folder.filePath("Plan.kanban")));
    history.push(file("a.md"));
    EXPECT_TRUE(history.canGoBack());
}

TEST_F(NavigationHistoryTest, MovedFolderTakesItsEntriesAlong) {
    const QList<QUrl> before{QUrl::fromLocalFile("/x/notes/a.md"), QUrl::fromLocalFile("/x/notes"),
                             QUrl::fromLocalFile("/x/notes-old/b.md"),
                             QUrl::fromLocalFile("/x/Notes/c.md")};
    for (const QUrl& url : before) {
        history.push(url);
    }
    history.itemDidMove(QUrl::fromLocalFile("/x/notes"), QUrl::fromLocalFile("/y/notes"));
    EXPECT_EQ(history.urls(),
              (QList<QUrl>{QUrl::fromLocalFile("/y/notes/a.md"), QUrl::fromLocalFile("/y/notes"),
                           QUrl::fromLocalFile("/x/notes-old/b.md"),
                           QUrl::fromLocalFile("/x/Notes/c.md")}));
    EXPECT_EQ(history.index(), 3);
}

} // namespace
} // namespace quillmar
