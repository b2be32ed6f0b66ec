#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace quillmar::test {

// A drive mounted at a folder, as a USB stick at its mount point: a file
// system mounted out of the way and bound at the folder, which can be
// unplugged, leaving the folder an empty folder of the file system below, and
// plugged in again with its files as they were. Mounting needs root
// (CAP_SYS_ADMIN); skipReason() says why there is no drive otherwise.
// Unmounted when it goes.
class UnpluggableDrive {
public:
    enum class Kind {
        // A file system of its own (a tmpfs).
        ownFileSystem,
        // A folder of the disk the temporary folders are on: unplugged, it
        // leaves an empty folder of the same disk, which only its mount
        // tells apart.
        folderOfTheSameDisk,
        // An overlay, as a live session's root, whose lower layer is a folder
        // of that disk and whose upper one is a tmpfs: its folders report the
        // overlay's device, its files their layer's.
        overlayOfTwoFileSystems,
    };

    // An own file system is mounted from device, as the mount table names
    // it (a stick's "/dev/sdb1"), or from "tmpfs" when it is empty; the
    // others from what they are.
    explicit UnpluggableDrive(const QString& mountPoint, Kind kind = Kind::ownFileSystem,
                              const QString& device = {});
    ~UnpluggableDrive();
    UnpluggableDrive(const UnpluggableDrive&) = delete;
    UnpluggableDrive& operator=(const UnpluggableDrive&) = delete;

    // Empty when the drive is mounted.
    const QString& skipReason() const { return skipReason_; }

    // An error, empty on success.
    QString unplug();
    QString plugIn();

private:
    // Mounts a file system of type at folder, from source (the type when
    // empty); an error, empty on success.
    QString mountOutOfTheWay(const QString& folder, const char* type, const QByteArray& options,
                             const QString& source = {});

    QString mountPoint_;
    QTemporaryDir store_;
    // What is bound at the mount point.
    QString drive_;
    QString skipReason_;
    // Unmounted in the reverse order.
    QStringList storeMounts_;
    bool pluggedIn_ = false;
};

} // namespace quillmar::test
