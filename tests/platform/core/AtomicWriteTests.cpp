/*
 * Checks on a real file system that an atomic write leaves either the complete new content or the
 * untouched old file. Each test prepares a temporary folder, makes the call and then inspects
 * content, permissions, links and directory listings, since a leftover temporary file would show
 * only in the listing. The cases go from plain replacement and creation through symbolic links to
 * targets that must be refused and a folder that cannot be written.
 */
#include "UnprivilegedFileAccess.h"
#include "platform/core/AtomicWrite.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using quillmar::writeFileAtomically;
using quillmar::test::TemporaryFolder;

namespace {

// Follows symbolic links, so it describes the file at the end of a chain. A failed call is
// recorded without stopping the test, and the zeroed structure is returned.
struct stat statOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

} // namespace

TEST(AtomicWrite, ReplacesTheFileByANewInodeKeepingItsPermissions) {
    TemporaryFolder folder;
    const QString path = folder.write("note.md", "old text");
    ::chmod(QFile::encodeName(path).constData(), 0640);
    const ino_t oldInode = statOf(path).st_ino;

    ASSERT_TRUE(writeFileAtomically(path, "new text"));

    const struct stat after = statOf(path);
    // A different inode shows that a new file took the old one's place, which an overwrite in
    // place would not do.
    EXPECT_NE(after.st_ino, oldInode);
    // The mask drops the file type bits from st_mode and keeps the permissions along with the
    // setuid, setgid and sticky bits.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.read("note.md"), "new text");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(AtomicWrite, CreatesAMissingFile) {
    TemporaryFolder folder;
    // Empty content is a valid write: it must create an empty file, not be skipped as nothing to
    // do.
    ASSERT_TRUE(writeFileAtomically(folder.filePath("new.md"), ""));
    EXPECT_TRUE(QFile::exists(folder.filePath("new.md")));
    EXPECT_EQ(folder.read("new.md"), "");
}

TEST(AtomicWrite, WritesThroughSymbolicLinksToTheFileTheyEndAt) {
    TemporaryFolder folder;
    const QString real = folder.write("real/note.md", "old text");
    ::chmod(QFile::encodeName(real).constData(), 0640);
    ASSERT_TRUE(QDir().mkpath(folder.filePath("notes")));
    // A relative link, and a chain of two links ending at it.
    ASSERT_EQ(::symlink("../real/note.md", QFile::encodeName(folder.filePath("notes/note.md"))), 0);
    // Relative targets are resolved from the link's own folder, so alias.md leads to notes/note.md
    // and from there to real/note.md.
    ASSERT_EQ(::symlink("note.md", QFile::encodeName(folder.filePath("notes/alias.md"))), 0);

    ASSERT_TRUE(writeFileAtomically(folder.filePath("notes/note.md"), "first"));
    EXPECT_EQ(folder.read("real/note.md"), "first");
    ASSERT_TRUE(writeFileAtomically(folder.filePath("notes/alias.md"), "second"));
    EXPECT_EQ(folder.read("real/note.md"), "second");

    for (const char* link : {"notes/note.md", "notes/alias.md"}) {
        EXPECT_TRUE(QFileInfo(folder.filePath(link)).isSymLink()) << link;
    }
    EXPECT_EQ(statOf(real).st_mode & 07777, 0640u);
    // Listing both folders shows that no temporary file stays beside the links or beside the real
    // file. QDir::System also brings in broken links and special files.
    EXPECT_EQ(QDir(folder.filePath("notes"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
              (QStringList{"alias.md", "note.md"}));
    EXPECT_EQ(QDir(folder.filePath("real")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"note.md"});

    // A link whose file is gone gets it back where it points.
    ASSERT_TRUE(QFile::remove(real));
    // The link now dangles, yet the write must follow it and create the target instead of putting
    // a regular file in the link's place.
    ASSERT_TRUE(writeFileAtomically(folder.filePath("notes/note.md"), "third"));
    EXPECT_EQ(folder.read("real/note.md"), "third");
    EXPECT_TRUE(QFileInfo(folder.filePath("notes/note.md")).isSymLink());
}

TEST(AtomicWrite, RefusesSpecialFilesAndLeavesThemInPlace) {
    TemporaryFolder folder;
    // Opening a FIFO for writing normally blocks until a reader comes, so a write that did not
    // refuse it could hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("fifo.json")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(folder.filePath("folder.json/inside")));
    ASSERT_TRUE(QFile::link("/dev/null", folder.filePath("device.json")));
    // This link points to itself, so following it never reaches a file.
    ASSERT_EQ(::symlink("loop.json", QFile::encodeName(folder.filePath("loop.json"))), 0);

    for (const char* name : {"fifo.json", "folder.json", "device.json", "loop.json"}) {
        const auto written = writeFileAtomically(folder.filePath(name), "{}");
        // Must stop the test on failure, because error() may be read only when the result holds no
        // value.
        ASSERT_FALSE(written) << name;
        EXPECT_FALSE(written.error().description.isEmpty());
    }
    struct stat fifo {};
    // lstat looks at the entry itself, so a regular file put in the FIFO's place would be noticed.
    ASSERT_EQ(::lstat(QFile::encodeName(folder.filePath("fifo.json")).constData(), &fifo), 0);
    EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
    EXPECT_TRUE(QFileInfo(folder.filePath("folder.json/inside")).isDir());
    EXPECT_EQ(QFileInfo(folder.filePath("device.json")).symLinkTarget(), "/dev/null");
    EXPECT_EQ(QDir(folder.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
              (QStringList{"device.json", "fifo.json", "folder.json", "loop.json"}));
}

TEST(AtomicWrite, FailedWriteInAReadOnlyFolderLeavesTheOldFileWhole) {
    TemporaryFolder folder;
    const QString path = folder.write("locked/note.md", "precious text");
    ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
    ::chmod(QFile::encodeName(folder.filePath("locked")).constData(), 0555);

    // Declared outside the block so that it outlives the reduced privileges. It starts out as a
    // success, so the later check fails unless the write really reported an error.
    std::expected<void, quillmar::FileError> result;
    {
        quillmar::test::UnprivilegedFileAccess unprivileged;
        // Root ignores permission bits, so without dropped privileges the folder's 0555 mode would
        // stop nothing.
        if (!unprivileged.permissionsApply()) {
            GTEST_SKIP() << "running as root without CAP_SETUID: cannot make a folder read-only";
        }
        result = writeFileAtomically(path, "replacement");
    }
    ::chmod(QFile::encodeName(folder.filePath("locked")).constData(), 0755);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, EACCES);
    EXPECT_EQ(result.error().path, path);
    EXPECT_FALSE(result.error().description.isEmpty());
    EXPECT_EQ(folder.read("locked/note.md"), "precious text");
    EXPECT_EQ(QDir(folder.filePath("locked")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}
