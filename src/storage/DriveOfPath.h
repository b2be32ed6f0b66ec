#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace quillmar {

// Which drive a file written where nothing is now would land on. A note whose
// drive is unplugged leaves nothing at its path, and what is there instead is
// a folder of the system disk: the empty mount point, or a folder further up
// when the note was in a folder of the drive. A note written there is hidden
// once the drive is back, and a FUSE drive refuses to mount over it.
//
// Folders are compared with folders, by their device and their mount: a file
// need not report its folder's device (on an overlay whose layers lie on two
// file systems, files report their layer's), and a folder bound from
// elsewhere on the same disk leaves, once unmounted, an empty folder of that
// disk, which only its mount tells apart. A note that is a symbolic link is
// looked at where its links end, which is where a write lands.
class DriveOfPath {
public:
    DriveOfPath() = delete;

    // The file system a mount shows, as the mount table names it: what it
    // was mounted from (a device, a share), its type, and which of its
    // folders the mount shows. A drive plugged in again gets new device and
    // mount ids, whose old ones then tell nothing of it; these stay the
    // same, wherever it is mounted. A file system mounted from nothing in
    // particular (a tmpfs) is like any other of its kind: none of them
    // brings back what was in one that went.
    struct Volume {
        QString source;
        QString type;
        QString root;
        // The UUID of the file system, where the system names the device it
        // was mounted from by one (udev's /dev/disk/by-uuid); empty
        // elsewhere. Sticks take the next free device name, so that another
        // stick, a card reader or a phone may be mounted as the device the
        // drive was: only this tells them apart.
        QString uuid;
    };

    // Where a folder lies: its device and the mount it is reached through.
    struct Place {
        std::uint64_t device = 0;
        // The mount's id; none where the kernel does not tell it, and the
        // device alone then decides.
        std::optional<std::uint64_t> mount;
        // The file system of that mount; none where the mount table does not
        // tell it. Only folderPlaceOf() looks it up.
        std::optional<Volume> volume;

        bool isSameAs(const Place& other) const {
            return device == other.device && (!mount || !other.mount || *mount == *other.mount);
        }
    };

    // The place of the folder that holds the file at path (at the end of its
    // links), to keep while the file is there: when it is read or written.
    // None when that folder cannot be looked at.
    static std::optional<Place> folderPlaceOf(const QString& path);

    // The nearest folder above the file at path (at the end of its links)
    // that exists, when it lies elsewhere than `seen`, the place of the
    // file's folder when it was last there: the drive is away, or another
    // one is mounted in its place. None when it lies there (the file alone
    // was deleted or moved, or folders of the drive with it), or cannot be
    // looked at.
    static std::optional<QString> folderOnOtherDrive(const QString& path, const Place& seen);

    // Whether the volume is mounted now, wherever. Reads the mount table.
    // One with a UUID is known by it (and the folder shown), under whatever
    // device name it comes back. One without is known by what the mount
    // table names it, and only where no UUID names the device either: it
    // was recorded where none did (an earlier version recorded none), and
    // a stick that has one may be any drive plugged in since as that device.
    static bool isMounted(const Volume& volume);

    // Where the system's tables are read: this process's mount table
    // (proc(5), "mountinfo"), and the folder of links that name block
    // devices by their file systems' UUIDs. Tests point them at their own;
    // mounts and unmounts are still signalled through the kernel's table
    // (PathReturnWatcher).
    static constexpr const char* defaultMountTable = "/proc/self/mountinfo";
    static constexpr const char* defaultVolumesByUuidFolder = "/dev/disk/by-uuid";
    static void setMountTable(const QString& path);
    static void setVolumesByUuidFolder(const QString& folder);
};

} // namespace quillmar
