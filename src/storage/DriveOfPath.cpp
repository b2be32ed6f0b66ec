#include "storage/DriveOfPath.h"

#include "platform/core/PosixFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace quillmar {

namespace {

// Where the system's tables are read; tests set their own.
struct SystemTables {
    QString mountTable = QString::fromLatin1(DriveOfPath::defaultMountTable);
    QString volumesByUuidFolder = QString::fromLatin1(DriveOfPath::defaultVolumesByUuidFolder);
};

std::mutex systemTablesMutex;

SystemTables& systemTables() {
    static SystemTables tables;
    return tables;
}

SystemTables currentSystemTables() {
    const std::lock_guard lock(systemTablesMutex);
    return systemTables();
}

// The place of the folder at path, links followed; none with errno set when
// it cannot be looked at.
std::optional<DriveOfPath::Place> placeOfFolder(const QString& folder) {
    struct statx status {};
    if (::statx(AT_FDCWD, QFile::encodeName(folder).constData(), AT_STATX_SYNC_AS_STAT,
                STATX_BASIC_STATS | STATX_MNT_ID, &status) != 0) {
        return std::nullopt;
    }
    DriveOfPath::Place place{makedev(status.stx_dev_major, status.stx_dev_minor), std::nullopt};
    if (status.stx_mask & STATX_MNT_ID) {
        place.mount = status.stx_mnt_id;
    }
    return place;
}

// A line of the mount table (see proc(5), "mountinfo").
struct Mount {
    std::uint64_t id = 0;
    // "major:minor"
    QByteArray device;
    DriveOfPath::Volume volume;
};

// The mounts of this process's view of the file systems; none when the table
// cannot be read. Names keep the table's escapes, the same in every line.
QList<Mount> mountTable() {
    QFile file(currentSystemTables().mountTable);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QList<Mount> mounts;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // "id parent major:minor root mount-point options [optional...] - type source ..."
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf("-", 6);
        if (separator < 0 || separator + 2 >= fields.size()) {
            continue;
        }
        mounts.append({fields[0].toULongLong(),
                       fields[2],
                       {QString::fromUtf8(fields[separator + 2]),
                        QString::fromUtf8(fields[separator + 1]), QString::fromUtf8(fields[3])}});
    }
    return mounts;
}

// The UUIDs the system names file systems by: udev links each block device
// that holds one from a folder, under its file system's UUID. Read once, for
// the mounts of one look at the table.
class VolumeUuids {
public:
    VolumeUuids() {
        const QDir folder(currentSystemTables().volumesByUuidFolder);
        // The links lead to device files, which only System lists.
        for (const QFileInfo& link :
             folder.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (const QString device = link.canonicalFilePath(); !device.isEmpty()) {
                uuidOfDevice_.insert(device, link.fileName());
            }
        }
    }

    // The UUID of the file system on the device a mount was made from; empty
    // when none names it (a share, a tmpfs, a device udev does not name).
    // Devices are compared where their links end: a mount made through a
    // link (/dev/mapper) names the link.
    QString of(const QString& source) const {
        // Anything but a path names no device, and would be looked up in the
        // working folder.
        if (!source.startsWith(u'/')) {
            return {};
        }
        const QString device = QFileInfo(source).canonicalFilePath();
        return device.isEmpty() ? QString() : uuidOfDevice_.value(device);
    }

private:
    QHash<QString, QString> uuidOfDevice_;
};

// The volume of the mount a place is reached through: the one of its id, or
// without one, the first of its device.
std::optional<DriveOfPath::Volume> volumeOf(const DriveOfPath::Place& place) {
    const QByteArray device =
        QByteArray::number(major(place.device)) + ':' + QByteArray::number(minor(place.device));
    for (const Mount& mount : mountTable()) {
        if (place.mount ? mount.id == *place.mount : mount.device == device) {
            DriveOfPath::Volume volume = mount.volume;
            volume.uuid = VolumeUuids().of(volume.source);
            return volume;
        }
    }
    return std::nullopt;
}

// Whether a mount shows the volume recorded (see DriveOfPath::isMounted()).
bool showsVolume(const Mount& mount, const DriveOfPath::Volume& recorded,
                 const VolumeUuids& uuids) {
    const DriveOfPath::Volume& mounted = mount.volume;
    if (mounted.root != recorded.root) {
        return false;
    }
    if (!recorded.uuid.isEmpty()) {
        return uuids.of(mounted.source) == recorded.uuid;
    }
    return mounted.source == recorded.source && mounted.type == recorded.type &&
           uuids.of(mounted.source).isEmpty();
}

// The folder of the file a write to path lands on; none when the links on
// the way cannot be read.
std::optional<QString> folderOfFinalTarget(const QString& path) {
    const auto target = posix::finalTarget(QFile::encodeName(path));
    return target ? std::optional(QFileInfo(QFile::decodeName(*target)).path()) : std::nullopt;
}

} // namespace

std::optional<DriveOfPath::Place> DriveOfPath::folderPlaceOf(const QString& path) {
    const auto folder = folderOfFinalTarget(path);
    auto place = folder ? placeOfFolder(*folder) : std::nullopt;
    if (place) {
        place->volume = volumeOf(*place);
    }
    return place;
}

std::optional<QString> DriveOfPath::folderOnOtherDrive(const QString& path, const Place& seen) {
    const auto start = folderOfFinalTarget(path);
    if (!start) {
        return std::nullopt;
    }
    for (QString folder = *start;; folder = QFileInfo(folder).path()) {
        if (const auto place = placeOfFolder(folder)) {
            // The kernel resolves the ".." a relative link leaves in the
            // folder; only the name shown is cleaned of it.
            return place->isSameAs(seen) ? std::nullopt : std::optional(QDir::cleanPath(folder));
        }
        // Only a folder that is not there sends the look further up; one that
        // cannot be looked at tells nothing.
        if ((errno != ENOENT && errno != ENOTDIR) || folder == u'/' || folder == u'.') {
            return std::nullopt;
        }
    }
}

bool DriveOfPath::isMounted(const Volume& volume) {
    const VolumeUuids uuids;
    return std::ranges::any_of(
        mountTable(), [&](const Mount& mount) { return showsVolume(mount, volume, uuids); });
}

void DriveOfPath::setMountTable(const QString& path) {
    const std::lock_guard lock(systemTablesMutex);
    systemTables().mountTable = path;
}

void DriveOfPath::setVolumesByUuidFolder(const QString& folder) {
    const std::lock_guard lock(systemTablesMutex);
    systemTables().volumesByUuidFolder = folder;
}

} // namespace quillmar
