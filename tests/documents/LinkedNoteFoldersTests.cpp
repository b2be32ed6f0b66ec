/*
 * Checks where links in a note are looked up and which folder a new linked note goes to, given the
 * note's file and the ordered list of sources. A note inside a source is confined to that source;
 * one outside them all searches every source in order.
 */
#include "documents/LinkedNoteFolders.h"
#include "storage/SectionModel.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::TemporaryFolder;

std::shared_ptr<SectionModel> section(const QString& path) {
    return std::make_shared<SectionModel>(path, "Source", path, std::nullopt, true);
}

QUrl file(const QString& path) {
    return QUrl::fromLocalFile(path);
}

TEST(LinkedNoteFoldersTests, LinksStayInsideTheNotesSource) {
    TemporaryFolder first;
    TemporaryFolder second;
    ASSERT_TRUE(QDir(second.path()).mkpath("Trips/Spain"));
    const LinkedNoteFolders::Sections sections{section(first.path()), section(second.path())};
    // The note lies in the second source, so code that simply took the first one would fail here.
    const QUrl inSecond = file(second.path() + "/Trips/Spain/Plan.md");

    EXPECT_EQ(LinkedNoteFolders::linkSearchRoots(inSecond, sections), QStringList{second.path()});
    EXPECT_EQ(LinkedNoteFolders::folderForNewLinkedNote(inSecond, sections),
              file(second.path() + "/Trips/Spain"));

    // A folder that is gone sends new notes to the source itself.
    const QUrl inMissing = file(second.path() + "/Gone/Plan.md");
    EXPECT_EQ(LinkedNoteFolders::folderForNewLinkedNote(inMissing, sections), file(second.path()));

    // A sibling whose name merely extends the source's is outside it.
    const QUrl outside = file(second.path() + "x/Plan.md");
    EXPECT_EQ(LinkedNoteFolders::linkSearchRoots(outside, sections),
              QStringList({first.path(), second.path()}));
    // This folder is never created either, yet it is the expected answer: the note belongs to no
    // source that could stand in for it.
    EXPECT_EQ(LinkedNoteFolders::folderForNewLinkedNote(outside, sections),
              file(second.path() + "x"));
}

TEST(LinkedNoteFoldersTests, TheDraftUsesTheFirstSource) {
    TemporaryFolder first;
    EXPECT_EQ(LinkedNoteFolders::folderForNewLinkedNote(std::nullopt, {section(first.path())}),
              file(first.path()));
    // With neither a note nor a source, the home folder is the last resort.
    EXPECT_EQ(LinkedNoteFolders::folderForNewLinkedNote(std::nullopt, {}), file(QDir::homePath()));
}

} // namespace
} // namespace quillmar
