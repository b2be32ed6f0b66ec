#include "storage/DriveOfPath.h"

#include "platform/core/PosixFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace quillmar {

namespace {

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

// The folder of the file a write to path lands on; none when the links on
// the way cannot be read.
std::optional<QString> folderOfFinalTarget(const QString& path) {
    const auto target = posix::finalTarget(QFile::encodeName(path));
    return target ? std::optional(QFileInfo(QFile::decodeName(*target)).path()) : std::nullopt;
}

} // namespace

std::optional<DriveOfPath::Place> DriveOfPath::folderPlaceOf(const QString& path) {
    const auto folder = folderOfFinalTarget(path);
    return folder ? placeOfFolder(*folder) : std::nullopt;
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

} // namespace quillmar
