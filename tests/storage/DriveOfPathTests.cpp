#include "storage/DriveOfPath.h"
#include "support/ExfatDrive.h"
#include "support/TestSupport.h"
#include "support/UnpluggableDrive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::ExfatDrive;
using test::TemporaryFolder;
using test::UnpluggableDrive;

DriveOfPath::Place placeOf(const QString& path) {
    const auto place = DriveOfPath::folderPlaceOf(path);
    EXPECT_TRUE(place) << path.toStdString();
    return place.value_or(DriveOfPath::Place{});
}

// A note deleted from a folder that is still on its drive is no drive gone
// away, however many folders above it went with it; the nearest folder left
// elsewhere than the note's folder was, by its device or by its mount, is,
// wherever the note was below it.
TEST(DriveOfPath, FindsTheNearestFolderLeftOnAnotherDrive) {
    TemporaryFolder root;
    const QString note = root.write("Stick/Notes/Trip.md", "");
    const DriveOfPath::Place seen = placeOf(note);
    ASSERT_TRUE(seen.mount) << "the kernel tells no mount";
    ASSERT_TRUE(QFile::remove(note));

    const DriveOfPath::Place otherDevice{seen.device + 1, seen.mount};
    const DriveOfPath::Place otherMount{seen.device, *seen.mount + 1};
    EXPECT_EQ(DriveOfPath::folderOnOtherDrive(note, seen), std::nullopt);
    EXPECT_EQ(DriveOfPath::folderOnOtherDrive(note, otherDevice), root.filePath("Stick/Notes"));
    EXPECT_EQ(DriveOfPath::folderOnOtherDrive(note, otherMount), root.filePath("Stick/Notes"));
    ASSERT_TRUE(QDir(root.filePath("Stick")).rmdir("Notes"));
    EXPECT_EQ(DriveOfPath::folderOnOtherDrive(note, seen), std::nullopt);
    EXPECT_EQ(DriveOfPath::folderOnOtherDrive(note, otherDevice), root.filePath("Stick"));
}

// A file system of its own that needs no mount of ours: the shared-memory
// tmpfs, where a note read from the temporary folder's disk never was.
TEST(DriveOfPath, TellsAnotherFileSystemApart) {
    TemporaryFolder notes;
    if (!QDir(QStringLiteral("/dev/shm")).exists()) {
        GTEST_SKIP() << "no /dev/shm to stand for another file system";
    }
    QTemporaryDir other(QStringLiteral("/dev/shm/quillmar-drive-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    const DriveOfPath::Place seen = placeOf(notes.write("Plan.md", ""));
    if (placeOf(other.filePath("Plan.md")).device == seen.device) {
        GTEST_SKIP() << "/dev/shm is on the temporary folder's file system here";
    }

    EXPECT_EQ(DriveOfPath::folderOnOtherDrive(other.filePath("Gone/Plan.md"), seen), other.path());
    EXPECT_EQ(DriveOfPath::folderOnOtherDrive(notes.filePath("Gone/Plan.md"), seen), std::nullopt);
}

// On a drive mounted at root/Stick, a note read in a folder of it, and a link
// outside it to that note: deleted by another program (with its folder,
// even), the note is gone from a drive that is there; unplugged, its drive is
// away, and the folder left in its place is the mount point, whichever way
// the note was reached.
void expectANoteGoneToldApartFromADriveAway(const TemporaryFolder& root,
                                            const std::function<QString()>& unplug,
                                            bool isOfTheSameDisk) {
    const QString stick = root.filePath("Stick");
    const QString note = root.write("Stick/Notes/Trip.md", "# Trip\n");
    const QString link = root.filePath("Links/Trip.md");
    ASSERT_TRUE(QDir().mkpath(root.filePath("Links")));
    ASSERT_TRUE(QFile::link("../Stick/Notes/Trip.md", link));
    const DriveOfPath::Place seen = placeOf(note);
    EXPECT_TRUE(placeOf(link).isSameAs(seen));

    ASSERT_TRUE(QFile::remove(note));
    EXPECT_EQ(DriveOfPath::folderOnOtherDrive(note, seen), std::nullopt);
    EXPECT_EQ(DriveOfPath::folderOnOtherDrive(link, seen), std::nullopt);
    ASSERT_TRUE(QDir(stick).rmdir("Notes"));
    EXPECT_EQ(DriveOfPath::folderOnOtherDrive(note, seen), std::nullopt);
    EXPECT_EQ(DriveOfPath::folderOnOtherDrive(link, seen), std::nullopt);

    root.write("Stick/Notes/Trip.md", "# Trip\n");
    ASSERT_EQ(unplug(), QString());
    ASSERT_FALSE(QFile::exists(note));
    if (isOfTheSameDisk) {
        // Only the mount tells this one apart.
        EXPECT_EQ(placeOf(stick + "/Trip.md").device, seen.device);
    }
    EXPECT_EQ(DriveOfPath::folderOnOtherDrive(note, seen), stick);
    EXPECT_EQ(DriveOfPath::folderOnOtherDrive(link, seen), stick);
}

class DriveOfPathOnAMount : public testing::TestWithParam<UnpluggableDrive::Kind> {};

// An overlay's files report another device than its folders, and a folder
// bound from the same disk leaves a folder of that disk: neither may pass for
// a drive away, or for one still there.
TEST_P(DriveOfPathOnAMount, TellsANoteGoneFromItsDriveFromADriveThatIsAway) {
    TemporaryFolder root;
    UnpluggableDrive drive(root.filePath("Stick"), GetParam());
    if (!drive.skipReason().isEmpty()) {
        GTEST_SKIP() << "no drive to unplug: " << drive.skipReason().toStdString();
    }
    expectANoteGoneToldApartFromADriveAway(
        root, [&] { return drive.unplug(); },
        GetParam() == UnpluggableDrive::Kind::folderOfTheSameDisk);
}

// A USB stick as most are: exFAT, mounted through FUSE.
TEST(DriveOfPath, TellsANoteGoneFromAnExfatStickFromTheStickUnplugged) {
    TemporaryFolder root;
    ExfatDrive drive(root.filePath("stick.img"), root.filePath("Stick"));
    if (!drive.skipReason().isEmpty()) {
        GTEST_SKIP() << "no exFAT drive: " << drive.skipReason().toStdString();
    }
    expectANoteGoneToldApartFromADriveAway(
        root, [&] { return drive.unmount(); }, false);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DriveOfPathOnAMount,
                         testing::Values(UnpluggableDrive::Kind::ownFileSystem,
                                         UnpluggableDrive::Kind::folderOfTheSameDisk,
                                         UnpluggableDrive::Kind::overlayOfTwoFileSystems),
                         [](const testing::TestParamInfo<UnpluggableDrive::Kind>& info)
                             -> std::string {
                             switch (info.param) {
                             case UnpluggableDrive::Kind::ownFileSystem:
                                 return "OwnFileSystem";
                             case UnpluggableDrive::Kind::folderOfTheSameDisk:
                                 return "FolderOfTheSameDisk";
                             case UnpluggableDrive::Kind::overlayOfTwoFileSystems:
                                 return "OverlayOfTwoFileSystems";
                             }
                             return "";
                         });

} // namespace
} // namespace quillmar
