#include "UnprivilegedFileAccess.h"
#include "platform/core/AtomicWrite.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using quillmar::writeFileAtomically;
using quillmar::test::TemporaryFolder;

namespace {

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
    EXPECT_NE(after.st_ino, oldInode);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.read("note.md"), "new text");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(AtomicWrite, CreatesAMissingFile) {
    TemporaryFolder folder;
    ASSERT_TRUE(writeFileAtomically(folder.filePath("new.md"), ""));
    EXPECT_TRUE(QFile::exists(folder.filePath("new.md")));
    EXPECT_EQ(folder.read("new.md"), "");
}

TEST(AtomicWrite, FailedWriteInAReadOnlyFolderLeavesTheOldFileWhole) {
    TemporaryFolder folder;
    const QString path = folder.write("locked/note.md", "precious text");
    ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
    ::chmod(QFile::encodeName(folder.filePath("locked")).constData(), 0555);

    std::expected<void, quillmar::FileError> result;
    {
        quillmar::test::UnprivilegedFileAccess unprivileged;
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
