#include "storage/DriveOfPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quillmar {
namespace {

std::uint64_t deviceOf(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return static_cast<std::uint64_t>(status.st_dev);
}

// A note deleted from a folder that is still on its drive is no drive gone
// away, however many folders above it went with it; the nearest folder left
// on another device than the note was read from is, wherever the note was
// below it.
TEST(DriveOfPath, FindsTheNearestFolderLeftOnAnotherDevice) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("Stick/Notes"));
    const QString note = root.filePath("Stick/Notes/Trip.md");
    {
        QFile file(note);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const std::uint64_t device = deviceOf(note);
    ASSERT_TRUE(QFile::remove(note));

    EXPECT_EQ(DriveOfPath::folderOnOtherDevice(note, device), std::nullopt);
    EXPECT_EQ(DriveOfPath::folderOnOtherDevice(note, device + 1), root.filePath("Stick/Notes"));
    ASSERT_TRUE(QDir(root.filePath("Stick")).rmdir("Notes"));
    EXPECT_EQ(DriveOfPath::folderOnOtherDevice(note, device), std::nullopt);
    EXPECT_EQ(DriveOfPath::folderOnOtherDevice(note, device + 1), root.filePath("Stick"));
}

// A file system of its own that needs no mount of ours: the shared-memory
// tmpfs, where a note read from the temporary folder's disk never was.
TEST(DriveOfPath, TellsAnotherFileSystemApart) {
    QTemporaryDir notes;
    if (!QDir(QStringLiteral("/dev/shm")).exists()) {
        GTEST_SKIP() << "no /dev/shm to stand for another file system";
    }
    QTemporaryDir other(QStringLiteral("/dev/shm/quillmar-drive-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    const std::uint64_t device = deviceOf(notes.path());
    if (deviceOf(other.path()) == device) {
        GTEST_SKIP() << "/dev/shm is on the temporary folder's file system here";
    }

    EXPECT_EQ(DriveOfPath::folderOnOtherDevice(other.filePath("Gone/Plan.md"), device),
              other.path());
    EXPECT_EQ(DriveOfPath::folderOnOtherDevice(notes.filePath("Gone/Plan.md"), device),
              std::nullopt);
}

} // namespace
} // namespace quillmar
