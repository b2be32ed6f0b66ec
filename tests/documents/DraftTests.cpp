/*
 * Tests how a draft's text gives a note its title and file name, and how the draft itself is kept
 * as Draft.md in a folder. The name functions work on the text alone, while the store tests
 * compare what is loaded with the bytes on disk.
 */
#include "documents/DraftNoteName.h"
#include "documents/DraftStore.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::TemporaryFolder;

// Heading marks, outer blanks and trailing dots go, but inner dots stay, as in "v1.0 notes". If
// nothing is left of the first non-blank line, the title is empty: "#.# " does not fall through to
// "second".
TEST(DraftNoteNameTests, TitleIsTheWordsOfTheFirstNonBlankLine) {
    struct Row {
        QString text;
        QString title;
    };
    const Row rows[] = {
        {"## Plan.", "Plan"},
        {"# v1.0 notes... ", "v1.0 notes"},
        {"\n \t\n  # .. Trip notes  \nbody", "Trip notes"},
        {"#.# \nsecond", ""},
        {"   \n\t\n", ""},
        {"first\r\nsecond", "first"},
        {QString(90, u'a'), QString(80, u'a')},
        // Eighty user-perceived characters, each two UTF-16 units.
        {QString(85, u'x').replace(u'x', QStringLiteral(u"e\u0301")),
         QString(80, u'x').replace(u'x', QStringLiteral(u"e\u0301"))},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(DraftNoteName::title(row.text), row.title) << row.text.toStdString();
    }
}

TEST(DraftNoteNameTests, BaseNameIsTheTitleCleanedAsAFileName) {
    EXPECT_EQ(DraftNoteName::baseName("## Plan"), "Plan");
    // An empty title falls back to a fixed name, so a file name always results here.
    EXPECT_EQ(DraftNoteName::baseName("# ### ..."), "Untitled");
    EXPECT_EQ(DraftNoteName::baseName("Notes.MD"), "Notes");
    EXPECT_EQ(DraftNoteName::baseName("a/b"), "a b");
}

TEST(DraftStoreTests, StoresLoadsAndRemovesTheDraft) {
    TemporaryFolder folder;
    const DraftStore store(QUrl::fromLocalFile(folder.path()));
    EXPECT_EQ(store.load(), QString());

    store.store(QStringLiteral(u"draft é"));
    EXPECT_EQ(folder.read("Draft.md"), QByteArray("draft \xc3\xa9"));
    // A second store on the same folder has to find the text on disk, not in memory.
    EXPECT_EQ(DraftStore(QUrl::fromLocalFile(folder.path())).load(), QStringLiteral(u"draft é"));

    // Storing empty text deletes the file.
    store.store(QString());
    EXPECT_FALSE(QFile::exists(folder.path() + "/Draft.md"));

    // Without a folder, storing is a silent no-op and loading gives empty text.
    const DraftStore nowhere(std::nullopt);
    nowhere.store(QStringLiteral("lost"));
    EXPECT_EQ(nowhere.load(), QString());
}

} // namespace
} // namespace quillmar
