#pragma once

#include "storage/DriveOfPath.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace quillmar::test {

// A folder standing for /dev while it lives: device files (plain files, which
// a mount names as what it was mounted from) and the links that udev keeps in
// disk/by-uuid, naming each device by the UUID of the file system on it,
// which DriveOfPath reads in place of the system's. The system's folder is
// read again once it goes.
class DevicesByUuid {
public:
    DevicesByUuid() { DriveOfPath::setVolumesByUuidFolder(folder_.filePath("disk/by-uuid")); }
    ~DevicesByUuid() {
        DriveOfPath::setVolumesByUuidFolder(DriveOfPath::defaultVolumesByUuidFolder);
    }
    DevicesByUuid(const DevicesByUuid&) = delete;
    DevicesByUuid& operator=(const DevicesByUuid&) = delete;

    // The path of the device called name ("sdb1"), made when missing.
    QString device(const QString& name) const {
        const QString path = folder_.filePath(name);
        if (!QFileInfo::exists(path)) {
            folder_.write(name, {});
        }
        return path;
    }

    // As udev when a device holding a file system appears: links the UUID to
    // the device called name (made when missing), relative to the link as
    // udev's links are, in place of any link of that UUID. False when it
    // cannot.
    bool link(const QString& uuid, const QString& name) const {
        device(name);
        return unlink(uuid) && QDir().mkpath(folder_.filePath("disk/by-uuid")) &&
               QFile::link("../../" + name, linkPath(uuid));
    }

    // As udev when the device goes.
    bool unlink(const QString& uuid) const {
        return !QFileInfo(linkPath(uuid)).isSymLink() || QFile::remove(linkPath(uuid));
    }

private:
    QString linkPath(const QString& uuid) const { return folder_.filePath("disk/by-uuid/" + uuid); }

    TemporaryFolder folder_;
};

} // namespace quillmar::test
