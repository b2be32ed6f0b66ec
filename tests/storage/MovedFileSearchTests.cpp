#include "storage/MovedFileSearch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmar {
namespace {

struct stat statusOf(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status;
}

// The file another program moved is found by its inode wherever it went
// below the folders, but not inside a hidden folder or through a link to a
// folder elsewhere, and a file that left them is not found at all.
TEST(MovedFileSearch, FindsAMovedFileBelowTheFoldersOnly) {
    QTemporaryDir notes;
    QTemporaryDir outside;
    ASSERT_TRUE(QDir(notes.path()).mkpath("Archive/2024"));
    ASSERT_TRUE(QDir(notes.path()).mkpath(".hidden"));
    const auto write = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# Plan\n");
    };
    write(notes.filePath("Other.md"));
    write(notes.filePath("Plan.md"));
    const FileIdentity plan =
        FileIdentity::fromStatus(statusOf(notes.filePath("Plan.md"))).withContent("# Plan\n");
    const auto find = [&] { return MovedFileSearch::find({notes.path()}, plan); };

    const QString archived = notes.filePath("Archive/2024/Plan (old).md");
    ASSERT_TRUE(QFile::rename(notes.filePath("Plan.md"), archived));
    EXPECT_EQ(find(), archived);

    ASSERT_TRUE(QFile::rename(archived, notes.filePath(".hidden/Plan.md")));
    EXPECT_EQ(find(), std::nullopt);

    const QString away = outside.filePath("Plan.md");
    ASSERT_TRUE(QFile::rename(notes.filePath(".hidden/Plan.md"), away));
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                        QFile::encodeName(notes.filePath("Linked")).constData()),
              0);
    EXPECT_EQ(find(), std::nullopt);
}

// ext4 gives the inode of a deleted note to the next new file: a packing list
// that took it is no note that moved, nor is any file when the version's
// bytes are unknown. The same bytes under the inode are the note, moved.
TEST(MovedFileSearch, FollowsOnlyTheBytesLastSeenUnderTheInode) {
    QTemporaryDir notes;
    ASSERT_TRUE(QDir(notes.path()).mkpath("Trips"));
    const QString packing = notes.filePath("Trips/Packing.md");
    QFile file(packing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("- boots\n");
    file.close();
    // The deleted note's version as the editor knew it, under the number the
    // packing list now has.
    const FileIdentity packingStatus = FileIdentity::fromStatus(statusOf(packing));
    const FileIdentity deletedNote = packingStatus.withContent("# Plan\n");

    EXPECT_EQ(MovedFileSearch::find({notes.path()}, deletedNote), std::nullopt);
    EXPECT_EQ(MovedFileSearch::find({notes.path()}, packingStatus), std::nullopt);
    EXPECT_EQ(MovedFileSearch::find({notes.path()}, packingStatus.withContent("- boots\n")),
              packing);
}

} // namespace
} // namespace quillmar
