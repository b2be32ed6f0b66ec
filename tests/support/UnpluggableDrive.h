#pragma once

#include <QString>
#include <QTemporaryDir>

namespace quillmar::test {

// A drive mounted at a folder, as a USB stick at its mount point: a file
// system of its own (a tmpfs, mounted out of the way and bound at the folder),
// which can be unplugged, leaving the folder an empty folder of the file
// system below, and plugged in again with its files as they were. Mounting
// needs root (CAP_SYS_ADMIN); skipReason() says why there is no drive
// otherwise. Unmounted when it goes.
class UnpluggableDrive {
public:
    explicit UnpluggableDrive(const QString& mountPoint);
    ~UnpluggableDrive();
    UnpluggableDrive(const UnpluggableDrive&) = delete;
    UnpluggableDrive& operator=(const UnpluggableDrive&) = delete;

    // Empty when the drive is mounted.
    const QString& skipReason() const { return skipReason_; }

    // An error, empty on success.
    QString unplug();
    QString plugIn();

private:
    QString mountPoint_;
    QTemporaryDir store_;
    QString skipReason_;
    bool storeMounted_ = false;
    bool pluggedIn_ = false;
};

} // namespace quillmar::test
