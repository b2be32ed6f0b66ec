#include "storage/DriveOfPath.h"
#include "support/DevicesByUuid.h"
#include "support/ExfatDrive.h"
#include "support/FakeMountTable.h"
#include "support/TestSupport.h"
#include "support/UnpluggableDrive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::DevicesByUuid;
using test::ExfatDrive;
using test::FakeMountTable;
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

// Sticks take the next free device name: another stick, a card reader or a
// phone mounted as the device the note's stick had counted as that stick
// back. Where the system names the device by its file system's UUID, the
// drive is known by that, under whatever device name it comes back; where it
// does not, by what the mount table names it, as before. A drive recorded
// without a UUID (by an earlier version) is never taken for a stick that has
// one.
TEST(DriveOfPath, KnowsADriveByTheUuidOfItsFileSystemWhereTheSystemNamesOne) {
    const FakeMountTable table;
    const DevicesByUuid devices;
    const QString stick = "2E1F-A0C3";
    const QString otherStick = "7C55-19B2";
    const QString sdb1 = devices.device("sdb1");
    const QString sdc1 = devices.device("sdc1");
    const QString mapped = QFileInfo(sdb1).path() + "/mapper-stick";
    ASSERT_TRUE(QFile::link("dm-0", mapped));
    const DriveOfPath::Volume recorded{sdb1, "exfat", "/", stick};
    const DriveOfPath::Volume recordedWithoutUuid{sdb1, "exfat", "/", {}};
    const struct {
        const char* name;
        DriveOfPath::Volume recorded;
        // UUID and the name of its device.
        QList<std::pair<QString, QString>> links;
        DriveOfPath::Volume mounted;
        bool isMounted;
    } rows[] = {
        {"the stick", recorded, {{stick, "sdb1"}}, {sdb1, "exfat", "/"}, true},
        {"the stick as another device", recorded, {{stick, "sdc1"}}, {sdc1, "exfat", "/"}, true},
        {"the stick through a link to its device",
         recorded,
         {{stick, "dm-0"}},
         {mapped, "exfat", "/"},
         true},
        {"another stick as its device",
         recorded,
         {{otherStick, "sdb1"}},
         {sdb1, "exfat", "/"},
         false},
        {"another folder of the stick",
         recorded,
         {{stick, "sdb1"}},
         {sdb1, "exfat", "/DCIM"},
         false},
        {"a stick whose device no UUID names", recorded, {}, {sdb1, "exfat", "/"}, false},
        {"recorded without a UUID, its device named by none",
         recordedWithoutUuid,
         {{otherStick, "sdc1"}},
         {sdb1, "exfat", "/"},
         true},
        {"recorded without a UUID, another type as its device",
         recordedWithoutUuid,
         {},
         {sdb1, "vfat", "/"},
         false},
        {"recorded without a UUID, a stick with one as its device",
         recordedWithoutUuid,
         {{stick, "sdb1"}},
         {sdb1, "exfat", "/"},
         false},
        {"a share",
         {"//nas/notes", "cifs", "/", {}},
         {{stick, "sdb1"}},
         {"//nas/notes", "cifs", "/"},
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const QString& uuid : {stick, otherStick}) {
            ASSERT_TRUE(devices.unlink(uuid));
        }
        for (const auto& [uuid, device] : row.links) {
            ASSERT_TRUE(devices.link(uuid, device));
        }
        table.write({{row.mounted}});
        EXPECT_EQ(DriveOfPath::isMounted(row.recorded), row.isMounted);
        table.write({});
        EXPECT_FALSE(DriveOfPath::isMounted(row.recorded));
    }
}

// The drive of a note's folder is recorded with the UUID that names its
// device, and without one where none does.
TEST(DriveOfPath, RecordsTheUuidOfTheDriveOfAFolder) {
    TemporaryFolder notes;
    const QString note = notes.write("Trip.md", "");
    const DriveOfPath::Place place = placeOf(note);
    ASSERT_TRUE(place.mount) << "the kernel tells no mount";
    const FakeMountTable table;
    const DevicesByUuid devices;
    const QString sdb1 = devices.device("sdb1");
    table.write({{{sdb1, "exfat", "/"}, *place.mount, place.device}});

    for (const QString& uuid : {QString("2E1F-A0C3"), QString()}) {
        SCOPED_TRACE(uuid.toStdString());
        ASSERT_TRUE(uuid.isEmpty() ? devices.unlink("2E1F-A0C3") : devices.link(uuid, "sdb1"));
        const auto volume = placeOf(note).volume;
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->source, sdb1);
        EXPECT_EQ(volume->type, "exfat");
        EXPECT_EQ(volume->root, "/");
        EXPECT_EQ(volume->uuid, uuid);
    }
}

} // namespace
} // namespace quillmar
