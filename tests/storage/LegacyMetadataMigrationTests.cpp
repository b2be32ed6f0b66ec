/*
 * Checks the conversion of folders in which notes have UUID file names and a meta.json maps those
 * to display names. Conversion renames the notes to their display names and removes the meta.json,
 * going down into subfolders. The tests build a tree in a temporary folder, convert it and compare
 * what is on disk afterwards, mostly through treeOf, so that a lost, extra or changed file shows
 * up. The fixture test goes through SectionModel, the others call the migration functions
 * directly.
 */
#include "storage/LegacyMetadataMigration.h"
#include "storage/SectionModel.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::TemporaryFolder;

// Conversion changes files in place, so the fixture is copied and the original stays usable for
// the next run. Hidden entries are included because the fixture holds a hidden note.
void copyTree(const QString& from, const QString& to) {
    QDirIterator entries(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(path);
        if (entries.fileInfo().isDir()) {
            ASSERT_TRUE(QDir().mkpath(target));
        } else {
            // QFile::copy does not create folders, so the parent is made first whatever order the
            // iterator delivers.
            ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
            ASSERT_TRUE(QFile::copy(path, target)) << qPrintable(target);
        }
    }
}

// Every file below root, hidden ones too, with its content.
QMap<QString, QByteArray> treeOf(const QString& root) {
    QMap<QString, QByteArray> files;
    // Without the FollowSymlinks flag the iterator does not enter linked folders, so link loops
    // end and linked content is not counted twice.
    QDirIterator entries(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        QFile file(entries.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        files.insert(QDir(root).relativeFilePath(file.fileName()), file.readAll());
    }
    return files;
}

TEST(LegacyMetadataMigration, TurnsTheFixtureLayoutIntoDisplayNames) {
    TemporaryFolder source;
    copyTree(test::testDataPath("fixtures/legacy-source"), source.path());
    SectionModel section("s", "Legacy", source.path(), std::nullopt, true);
    // Nothing else is called here: creating the section and asking for its root folder is enough
    // to convert the source.
    section.rootFolder();

    const QString of = QStringLiteral("content of ");
    QFile numbers(test::testDataPath("fixtures/legacy-source/Numbers/meta.json"));
    ASSERT_TRUE(numbers.open(QIODevice::ReadOnly));
    const QByteArray fixtureNumbers = numbers.readAll();
    // Most notes in the fixture contain their old file name, so the content tells which file got
    // which new name. Notes.1.md shows that names are compared without regard to case: notes.md
    // already holds the name. The folder with a UUID name keeps it, yet the notes inside are still
    // converted.
    const QMap<QString, QByteArray> expected{
        {".secret.md", "hidden secret"},
        // A display name starting with "." would hide the note: refused.
        {"9A000000-0000-4000-8000-000000000006.md",
         (of + "9A000000-0000-4000-8000-000000000006.md").toUtf8()},
        {"Shopping list.md", (of + "3F2504E0-4F89-11D3-9A0C-0305E82C3301.md").toUtf8()},
        {"Notes.1.md", (of + "9A000000-0000-4000-8000-000000000001.md").toUtf8()},
        {"notes.md", "plain notes"},
        {"Report.md", (of + "9A000000-0000-4000-8000-000000000002.md").toUtf8()},
        {"a b c.md", (of + "9A000000-0000-4000-8000-000000000003.md").toUtf8()},
        {"9A000000-0000-4000-8000-000000000004.md",
         (of + "9A000000-0000-4000-8000-000000000004.md").toUtf8()},
        {"9A000000-0000-4000-8000-000000000005.md", "no display name"},
        {"plain.md", (of + "plain.md").toUtf8()},
        {"Projects/Plan.md", "the plan"},
        {"E3333333-3333-4333-8333-333333333333/Inner/Deep note.md", "deep"},
        {"Numbers/A5555555-5555-4555-8555-555555555555.md", "a"},
        {"Numbers/B6666666-6666-4666-8666-666666666666.md", "b"},
        // Not the old layout's shape (a number among the names): kept.
        {"Numbers/meta.json", fixtureNumbers},
    };
    QMap<QString, QByteArray> tree = treeOf(source.path());
    // The two notes named Errands take the name in listing order.
    const QByteArray errands = tree.take("Errands.md");
    const QByteArray second = tree.take("Errands.1.md");
    // Either order is accepted, but both contents must be there: if one note had overwritten the
    // other, a file would be missing and the sets would differ.
    EXPECT_EQ(QSet<QByteArray>({errands, second}),
              QSet<QByteArray>({(of + "7C9E6679-7425-40DE-944B-E07FC1F90AE7.md").toUtf8(),
                                (of + "8d1e6679-7425-40de-944b-e07fc1f90ae8.md").toUtf8()}));
    EXPECT_EQ(tree, expected);
}

TEST(LegacyMetadataMigration, RerunOnAConvertedFolderChangesNothing) {
    TemporaryFolder source;
    source.write("Plan.md", "p");
    source.write("3F2504E0-4F89-11D3-9A0C-0305E82C3301.md", "u");
    // Without a meta.json there is nothing to convert, even though one note still has a UUID name.
    EXPECT_FALSE(hasLegacyMetadata(QUrl::fromLocalFile(source.path())));
    migrateLegacyMetaJSON(QUrl::fromLocalFile(source.path()));
    EXPECT_EQ(treeOf(source.path()).keys(),
              (QStringList{"3F2504E0-4F89-11D3-9A0C-0305E82C3301.md", "Plan.md"}));
}

TEST(LegacyMetadataMigration, MetadataOfAnyOtherShapeIsNeitherUsedNorRemoved) {
    // In order: broken JSON, no names entry, a list instead of an object, a number as display
    // name, and valid JSON followed by a NUL and more text. The NUL is added as a single char,
    // since a C string would end there.
    const QByteArray foreign[] = {
        "{ not json",
        "{}",
        R"({"names": ["3F2504E0-4F89-11D3-9A0C-0305E82C3301.md"]})",
        R"({"names": {"3F2504E0-4F89-11D3-9A0C-0305E82C3301.md": 1}})",
        QByteArray(R"({"names": {"3F2504E0-4F89-11D3-9A0C-0305E82C3301.md": "N"}})") + '\0' + "x",
    };
    for (const QByteArray& content : foreign) {
        SCOPED_TRACE(content.toStdString());
        TemporaryFolder source;
        source.write("meta.json", content);
        source.write("Sub/meta.json", content);
        source.write("3F2504E0-4F89-11D3-9A0C-0305E82C3301.md", "u");
        const QUrl root = QUrl::fromLocalFile(source.path());
        // Detecting, reading, converting and removing are each checked, because each of them must
        // refuse such a file by itself.
        EXPECT_FALSE(hasLegacyMetadata(root));
        EXPECT_TRUE(legacyDisplayNames(root).isEmpty());
        migrateLegacyMetaJSON(root);
        removeLegacyMetadata(root);
        EXPECT_EQ(treeOf(source.path()),
                  (QMap<QString, QByteArray>{{"3F2504E0-4F89-11D3-9A0C-0305E82C3301.md", "u"},
                                             {"meta.json", content},
                                             {"Sub/meta.json", content}}));
    }
}

TEST(LegacyMetadataMigration, LinksLeavingTheSourceAreNotFollowed) {
    TemporaryFolder outside;
    outside.write("meta.json", R"({"names": {"3F2504E0-4F89-11D3-9A0C-0305E82C3301.md": "N"}})");
    outside.write("3F2504E0-4F89-11D3-9A0C-0305E82C3301.md", "n");
    TemporaryFolder source;
    // An empty names object is still the old layout, unlike the "{}" of the test above, so this
    // file is removed in the end.
    source.write("meta.json", R"({"names": {}})");
    source.write("Inside/meta.json",
                 R"({"names": {"C1111111-1111-4111-8111-111111111111.md": "I"}})");
    source.write("Inside/C1111111-1111-4111-8111-111111111111.md", "i");
    // Away and the link with a UUID name lead outside, where valid metadata is waiting: following
    // either would rename the note there to N.md. Alias points back into the source, so Inside can
    // be reached by two paths.
    ASSERT_TRUE(QFile::link(outside.path(), source.filePath("Away")));
    ASSERT_TRUE(
        QFile::link(outside.path(), source.filePath("E3333333-3333-4333-8333-333333333333")));
    ASSERT_TRUE(QFile::link(source.filePath("Inside"), source.filePath("Alias")));

    migrateLegacyMetaJSON(QUrl::fromLocalFile(source.path()));
    EXPECT_EQ(treeOf(outside.path()).keys(),
              (QStringList{"3F2504E0-4F89-11D3-9A0C-0305E82C3301.md", "meta.json"}));
    EXPECT_TRUE(QFileInfo(source.filePath("E3333333-3333-4333-8333-333333333333")).isSymLink());
    EXPECT_TRUE(QFile::exists(source.filePath("Inside/I.md")));
    EXPECT_FALSE(QFile::exists(source.filePath("Inside/meta.json")));
    EXPECT_FALSE(QFile::exists(source.filePath("meta.json")));
}

TEST(LegacyMetadataMigration, LinkLoopsAreConvertedOnce) {
    TemporaryFolder source;
    source.write("Sub/meta.json", R"({"names": {"3F2504E0-4F89-11D3-9A0C-0305E82C3301.md": "N"}})");
    source.write("Sub/3F2504E0-4F89-11D3-9A0C-0305E82C3301.md", "n");
    // Sub/up leads back to the root, so following it blindly would go on through Sub/up/Sub/up
    // without end.
    ASSERT_TRUE(QFile::link(source.path(), source.filePath("Sub/up")));
    source.write("meta.json", R"({"names": {}})");

    migrateLegacyMetaJSON(QUrl::fromLocalFile(source.path()));
    EXPECT_TRUE(QFile::exists(source.filePath("Sub/N.md")));
    EXPECT_FALSE(QFile::exists(source.filePath("meta.json")));
    EXPECT_FALSE(QFile::exists(source.filePath("Sub/meta.json")));
}

TEST(LegacyMetadataMigration, RenameKeepsTakenNamesCurrent) {
    TemporaryFolder source;
    const QString uuid = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    source.write(uuid + ".md", "x");
    // The set holds lower-case file names. No idea.md exists on disk, so the set alone makes the
    // name count as taken.
    QSet<QString> taken{uuid.toLower() + ".md", "idea.md"};
    const QUrl renamed =
        legacyRename(QUrl::fromLocalFile(source.filePath(uuid + ".md")), "Idea", "md", uuid, taken);
    EXPECT_EQ(renamed, QUrl::fromLocalFile(source.filePath("Idea.1.md")));
    // The old name is released and the new one added, so the next rename in the same folder can
    // use the set without listing the folder again.
    EXPECT_EQ(taken, (QSet<QString>{"idea.md", "idea.1.md"}));

    // Its own name is free for itself: nothing moves.
    EXPECT_EQ(legacyRename(renamed, "Idea.1", "md", "x", taken), renamed);
}

} // namespace
} // namespace quillmar
