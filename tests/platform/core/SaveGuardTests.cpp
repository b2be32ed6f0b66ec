#include "platform/core/AtomicWrite.h"
#include "platform/core/ConflictCopy.h"
#include "platform/core/FileIdentity.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace quillmar {
namespace {

using test::TemporaryFolder;

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void appendInPlace(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Another editor's save: a new file renamed over the old one.
void replaceByRename(const QString& path, const QByteArray& bytes) {
    const QString other = path + ".other-editor";
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()),
              0);
}

TEST(SaveGuard, TheVersionTheCallerSawIsReplacedWithoutACopy) {
    TemporaryFolder folder;
    const QString path = folder.write("Note.md", "read earlier");
    const SaveGuard guard(path, FileIdentity::of(path));
    ASSERT_TRUE(writeFileAtomically(path, "mine"));
    EXPECT_EQ(folder.read("Note.md"), "mine");
    EXPECT_FALSE(guard.conflictCopy());
    EXPECT_EQ(guard.written(), FileIdentity::of(path));
    EXPECT_EQ(entriesOf(folder.path()), QStringList{"Note.md"});
}

// Whatever another program did since the caller read the note, its version
// survives, byte for byte, beside the note; the caller's text is saved.
TEST(SaveGuard, AVersionTheCallerDidNotSeeIsKeptAsAConflictCopy) {
    struct Row {
        const char* name;
        bool callerSawAFile;
        std::function<void(const QString& path)> outsideChange;
        QByteArray outsideVersion;
    };
    const QByteArray sealed("QuillmarSecretContent:v1:\x01\x02", 27);
    const Row rows[] = {
        {"appended in place", true, [](const QString& path) { appendInPlace(path, " and more"); },
         "read earlier and more"},
        {"saved by another editor", true,
         [&](const QString& path) { replaceByRename(path, sealed); }, sealed},
        {"created where there was none", false,
         [](const QString& path) { replaceByRename(path, "theirs"); }, "theirs"},
    };
    for (const Row& row : rows) {
        TemporaryFolder folder;
        const QString path = folder.filePath("Note.md");
        if (row.callerSawAFile) {
            folder.write("Note.md", "read earlier");
        }
        const auto seen = FileIdentity::of(path);
        row.outsideChange(path);

        const SaveGuard guard(path, seen);
        ASSERT_TRUE(writeFileAtomically(path, "mine")) << row.name;
        EXPECT_EQ(folder.read("Note.md"), "mine") << row.name;
        ASSERT_TRUE(guard.conflictCopy()) << row.name;
        const QString copy = QFileInfo(*guard.conflictCopy()).fileName();
        EXPECT_TRUE(QRegularExpression(R"(^Note \(conflict \d{4}-\d\d-\d\d \d{6}\)\.md$)")
                        .match(copy)
                        .hasMatch())
            << copy.toStdString();
        EXPECT_EQ(folder.read(copy), row.outsideVersion) << row.name;
        EXPECT_EQ(entriesOf(folder.path()), (QStringList{copy, "Note.md"})) << row.name;
        EXPECT_EQ(guard.written(), FileIdentity::of(path)) << row.name;
    }
}

TEST(SaveGuard, GuardsOnlyItsOwnFile) {
    TemporaryFolder folder;
    const QString guarded = folder.write("Guarded.md", "a");
    const QString other = folder.write("Other.md", "b");
    const SaveGuard guard(guarded, std::nullopt);
    ASSERT_TRUE(writeFileAtomically(other, "c"));
    EXPECT_FALSE(guard.conflictCopy());
    EXPECT_FALSE(guard.written());
    EXPECT_EQ(entriesOf(folder.path()), (QStringList{"Guarded.md", "Other.md"}));
}

TEST(ConflictCopy, NamesTheCopyAfterTheFileAndTheTime) {
    const QDateTime time(QDate(2026, 1, 5), QTime(14, 22, 33));
    EXPECT_EQ(ConflictCopy::fileName("Plan.md", time), "Plan (conflict 2026-01-05 142233).md");
    EXPECT_EQ(ConflictCopy::fileName("Plan.md", time, 2), "Plan (conflict 2026-01-05 142233).2.md");
    EXPECT_EQ(ConflictCopy::fileName("README", time), "README (conflict 2026-01-05 142233)");
    EXPECT_EQ(ConflictCopy::fileName("a.tar.gz", time), "a.tar (conflict 2026-01-05 142233).gz");
    EXPECT_EQ(ConflictCopy::fileName(".hidden", time), ".hidden (conflict 2026-01-05 142233)");
    EXPECT_LE(QFile::encodeName(ConflictCopy::fileName(QString(300, u'é') + ".md", time)).size(),
              255);
}

TEST(ConflictCopy, NeverReplacesAnExistingCopy) {
    TemporaryFolder folder;
    const QDateTime time(QDate(2026, 1, 5), QTime(14, 22, 33));
    const QString note = folder.write("Plan.md", "current");
    folder.write("Plan (conflict 2026-01-05 142233).md", "first conflict");
    const QString displaced = folder.write(".displaced", "second conflict");

    const auto copy =
        ConflictCopy::moveBeside(QFile::encodeName(displaced), QFile::encodeName(note), time);
    ASSERT_TRUE(copy);
    EXPECT_EQ(QFileInfo(QFile::decodeName(*copy)).fileName(),
              "Plan (conflict 2026-01-05 142233).1.md");
    EXPECT_EQ(folder.read("Plan (conflict 2026-01-05 142233).md"), "first conflict");
    EXPECT_EQ(folder.read("Plan (conflict 2026-01-05 142233).1.md"), "second conflict");
}

void setAge(const QString& path, int seconds) {
    struct timeval times[2]{};
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(::lutimes(QFile::encodeName(path).constData(), times), 0);
}

// Temporary files of saves that a killed process never finished go; anything
// that may be a save under way, or is not ours, stays.
TEST(StaleWriteTemporaries, OnlyOldTemporaryFilesOfOurSavesAreRemoved) {
    TemporaryFolder folder;
    const int old = 2 * int(staleWriteTemporaryAge.count());
    struct Row {
        QString name;
        int age;
        bool removed;
    };
    const QList<Row> rows = {
        {".Note.md.write-1f2e3d", old, true},
        {".Note.md.write-1f2e3d4c5b6a7980", old, true},
        {".Note.md.write-aa", 0, false},     // a save under way
        {".Note.md.write-1F2E", old, false}, // not how our names look
        {".Note.md.write-", old, false},
        {".Note.md.write-1f2e3d4c5b6a79801", old, false},
        {".Note.md.rename-1f2e", old, false}, // a rename holds the item itself
        {".Note.md.move-1f2e", old, false},
        {"Note.md.write-1f2e", old, false}, // not hidden: the user's
        {".write-1f2e", old, false},
        {"Note.md", old, false},
    };
    for (const Row& row : rows) {
        setAge(folder.write(row.name, "x"), row.age);
    }
    ASSERT_TRUE(QDir(folder.path()).mkdir(".Folder.write-1f"));
    setAge(folder.filePath(".Folder.write-1f"), old);
    ASSERT_TRUE(QFile::link(folder.filePath("Note.md"), folder.filePath(".Link.md.write-1f")));
    setAge(folder.filePath(".Link.md.write-1f"), old);

    removeStaleWriteTemporaries(QFile::encodeName(folder.path()));

    for (const Row& row : rows) {
        EXPECT_EQ(QFileInfo::exists(folder.filePath(row.name)), !row.removed)
            << row.name.toStdString();
    }
    EXPECT_TRUE(QFileInfo(folder.filePath(".Folder.write-1f")).isDir());
    EXPECT_TRUE(QFileInfo(folder.filePath(".Link.md.write-1f")).isSymLink());
}

TEST(StaleWriteTemporaries, AFailedSaveLeavesNoTemporaryFile) {
    TemporaryFolder folder;
    const QString path = folder.write("Note.md", "there first");
    EXPECT_FALSE(createFileAtomically(path, "new"));
    EXPECT_EQ(entriesOf(folder.path()), QStringList{"Note.md"});
    EXPECT_EQ(folder.read("Note.md"), "there first");
}

} // namespace
} // namespace quillmar
