/*
 * Runs item moves, trashing and modification-time reads against real folders and checks the
 * results on disk. The move tests build files, call the move, then compare folder listings,
 * contents and error codes, so a refused move must show both the right error and an untouched
 * tree. One test works across two file systems and is skipped where no writable tmpfs is found.
 * Small helpers supply raw lstat data, exact timestamps and sorted listings, and they work through
 * native encoded paths wherever a system call is made.
 */
#include "platform/core/FileMove.h"
#include "platform/core/FileTime.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

using quillmar::FileTime;
using quillmar::modificationTime;
using quillmar::moveItemToTrash;
using quillmar::moveItemWithoutReplacing;
using quillmar::test::TemporaryFolder;

namespace {

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// Describes a symbolic link itself, not its target. A failed call is recorded with EXPECT, because
// ASSERT cannot be used in a function that returns a value; the caller then gets a zeroed struct
// and the test goes on.
struct stat lstatOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(encoded(path).constData(), &info), 0) << path.toStdString();
    return info;
}

// Sets access and modification time alike, to the nanosecond, without following a link. It returns
// void because ASSERT needs that, and a failure leaves this helper only, not the test that called
// it.
void setModificationTime(const QString& path, FileTime time) {
    const struct timespec times[2] = {{time.seconds, time.nanoseconds},
                                      {time.seconds, time.nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, encoded(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// The first of the usual tmpfs mounts that is one and that we may write to.
QString writableTmpfsFolder() {
    const QStringList candidates = {"/dev/shm", QStringLiteral("/run/user/%1").arg(::getuid()),
                                    "/run/shm", "/tmp"};
    for (const QString& candidate : candidates) {
        struct statfs info {};
        // A candidate that does not exist fails statfs and is passed over. The type check matters
        // because a path such as /tmp may lie on an ordinary disk. If none qualifies, the result
        // is empty and the caller skips its test.
        if (::statfs(encoded(candidate).constData(), &info) == 0 && info.f_type == TMPFS_MAGIC &&
            ::access(encoded(candidate).constData(), W_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// The names in a folder, hidden ones included, sorted by code point.
std::string entries(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                               QDir::NoDotAndDotDot | QDir::System);
    // The default string sort is case-sensitive, so capitals come before small letters: "Note.md"
    // stands before "a.md". Expected listings must be written in that order.
    names.sort();
    return names.join(", ").toStdString();
}

} // namespace

TEST(FileMove, MovesFilesAndFoldersWithinAFileSystem) {
    TemporaryFolder folder;
    folder.write("a.md", "note");
    folder.write("Work/Ideas.md", "ideas");

    ASSERT_TRUE(moveItemWithoutReplacing(folder.filePath("a.md"), folder.filePath("b.md")));
    ASSERT_TRUE(moveItemWithoutReplacing(folder.filePath("Work"), folder.filePath("Jobs")));
    // A case-only rename where the file system keeps cases apart.
    ASSERT_TRUE(moveItemWithoutReplacing(folder.filePath("b.md"), folder.filePath("B.md")));
    // The same path changes nothing.
    ASSERT_TRUE(moveItemWithoutReplacing(folder.filePath("B.md"), folder.filePath("./B.md")));

    EXPECT_EQ(entries(folder.path()), "B.md, Jobs");
    EXPECT_EQ(folder.read("B.md"), "note");
    EXPECT_EQ(folder.read("Jobs/Ideas.md"), "ideas");
}

TEST(FileMove, NeverReplacesAnExistingItem) {
    TemporaryFolder folder;
    folder.write("a.md", "a");
    folder.write("b.md", "b");
    folder.write("note.md", "lower");
    folder.write("Note.md", "upper");
    folder.write("Full/x.md", "x");
    QDir(folder.path()).mkdir("Empty");
    folder.write("link.md", "linked");
    // Makes a second hard link, so both names share one inode. A plain rename() between two such
    // names reports success and does nothing, which is why this pair needs a case of its own.
    ASSERT_EQ(::link(encoded(folder.filePath("link.md")).constData(),
                     encoded(folder.filePath("LINK.md")).constData()),
              0);

    struct Case {
        const char* from;
        const char* to;
    };
    // All cases share one folder, so each relies on the earlier ones having changed nothing.
    // "Full" to "Empty" is the telling folder case: a plain rename() may put a folder in the place
    // of an empty one, but here it must fail with EEXIST.
    for (const Case& c : {
             Case{"a.md", "b.md"},
             Case{"note.md", "Note.md"}, // a case-only clash with another item
             Case{"link.md", "LINK.md"}, // another name of the same inode is not the same item
             Case{"a.md", "Empty"},
             Case{"Empty", "Full"},
             Case{"Full", "Empty"},
         }) {
        const auto result =
            moveItemWithoutReplacing(folder.filePath(c.from), folder.filePath(c.to));
        ASSERT_FALSE(result) << c.from << " -> " << c.to;
        EXPECT_EQ(result.error().code, EEXIST);
        // A clash is reported against the destination, whereas a missing source is reported
        // against the source path.
        EXPECT_EQ(result.error().path, folder.filePath(c.to));
    }
    EXPECT_EQ(entries(folder.path()),
              "Empty, Full, LINK.md, Note.md, a.md, b.md, link.md, note.md");
    EXPECT_EQ(folder.read("b.md"), "b");
    EXPECT_EQ(folder.read("Note.md"), "upper");
    EXPECT_EQ(folder.read("Full/x.md"), "x");
}

TEST(FileMove, MissingSourceIsAnError) {
    TemporaryFolder folder;
    const auto result =
        moveItemWithoutReplacing(folder.filePath("missing.md"), folder.filePath("x.md"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, ENOENT);
    EXPECT_EQ(result.error().path, folder.filePath("missing.md"));
    EXPECT_FALSE(result.error().description.isEmpty());
}

TEST(FileMove, MovesFromATmpfsFolderToADiskFolder) {
    const QString tmpfs = writableTmpfsFolder();
    if (tmpfs.isEmpty()) {
        GTEST_SKIP() << "no writable tmpfs among /dev/shm, /run/user/<uid>, /run/shm and /tmp, "
                        "so no second file system to move from";
    }
    QTemporaryDir source(tmpfs + "/quillmar-move-XXXXXX");
    ASSERT_TRUE(source.isValid());
    // The build folder is on disk even where /tmp is a tmpfs.
    QTemporaryDir target(QStringLiteral(QUILLMAR_BINARY_DIR "/quillmar-move-XXXXXX"));
    ASSERT_TRUE(target.isValid());
    // Without two different devices the moves below could be done by a simple rename, and the test
    // would prove nothing about crossing file systems.
    ASSERT_NE(lstatOf(source.path()).st_dev, lstatOf(target.path()).st_dev);

    const auto write = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(source.filePath("note.md"), "note text");
    write(source.filePath("Folder/Sub/deep.md"), "deep");
    write(source.filePath("Folder/script.sh"), "#!/bin/sh\n");
    ::chmod(encoded(source.filePath("Folder/script.sh")).constData(), 0750);
    // The link target is relative, so after the move it resolves inside the new Folder. Reading
    // "deep" through the link later shows that both the link and the nested file arrived.
    ASSERT_EQ(::symlink("Sub/deep.md", encoded(source.filePath("Folder/link.md")).constData()), 0);
    const FileTime time{1700000000, 123456789};
    setModificationTime(source.filePath("note.md"), time);
    // Put in place before the moves, so that it shows up in the listing after them and serves as
    // the occupied name in the refusal at the end.
    write(target.filePath("taken.md"), "keep me");

    ASSERT_TRUE(moveItemWithoutReplacing(source.filePath("note.md"), target.filePath("note.md")));
    ASSERT_TRUE(moveItemWithoutReplacing(source.filePath("Folder"), target.filePath("Folder")));

    EXPECT_EQ(entries(source.path()), "");
    EXPECT_EQ(entries(target.path()), "Folder, note.md, taken.md");
    QFile note(target.filePath("note.md"));
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    EXPECT_EQ(note.readAll(), "note text");
    EXPECT_EQ(modificationTime(target.filePath("note.md")), time);
    // The mask drops the file type bits and keeps the permission and special bits, so 0750 must
    // match exactly.
    EXPECT_EQ(lstatOf(target.filePath("Folder/script.sh")).st_mode & 07777, 0750u);
    EXPECT_TRUE(S_ISLNK(lstatOf(target.filePath("Folder/link.md")).st_mode));
    QFile deep(target.filePath("Folder/link.md"));
    ASSERT_TRUE(deep.open(QIODevice::ReadOnly));
    EXPECT_EQ(deep.readAll(), "deep");

    // Across file systems an existing item is not replaced either, and no
    // temporary copy stays behind.
    write(source.filePath("taken.md"), "newcomer");
    const auto refused =
        moveItemWithoutReplacing(source.filePath("taken.md"), target.filePath("taken.md"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, EEXIST);
    // The refused source has to remain where it was, or its content would be lost.
    EXPECT_EQ(entries(source.path()), "taken.md");
    EXPECT_EQ(entries(target.path()), "Folder, note.md, taken.md");
    QFile taken(target.filePath("taken.md"));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), "keep me");
}

TEST(FileMove, MovesToTheTrashOfTheDataFolder) {
    TemporaryFolder folder;
    const QString path = folder.write("old.md", "old");
    const auto trashed = moveItemToTrash(path);
    ASSERT_TRUE(trashed) << trashed.error().description.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(*trashed));
    // The trash under the data folder is expected only when the item is on the same device as that
    // folder; elsewhere the test asks only that the returned path exists.
    if (lstatOf(folder.path()).st_dev ==
        lstatOf(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).st_dev) {
        EXPECT_TRUE(trashed->startsWith(
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
            "/Trash/files/"));
    }

    const auto missing = moveItemToTrash(folder.filePath("missing.md"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
}

TEST(FileTime, ReadsModificationTimesToTheNanosecond) {
    TemporaryFolder folder;
    const QString path = folder.write("a.md", "a");
    const FileTime time{1700000000, 987654321};
    setModificationTime(path, time);
    EXPECT_EQ(modificationTime(path), time);
    // The conversion to milliseconds cuts off and does not round: 987654321 ns becomes 987 ms, not
    // 988.
    EXPECT_EQ(time.toDateTime(), QDateTime::fromMSecsSinceEpoch(1700000000987, Qt::UTC));

    // One nanosecond more must compare as later. At millisecond precision both times would be 987
    // ms and look equal.
    setModificationTime(path, {1700000000, 987654322});
    EXPECT_GT(*modificationTime(path), time);

    const auto missing = modificationTime(folder.filePath("missing.md"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
}
