#include "storage/DriveOfPath.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>

namespace quillmar {

std::optional<QString> DriveOfPath::folderOnOtherDevice(const QString& path, std::uint64_t device) {
    for (QString folder = QFileInfo(path).path();; folder = QFileInfo(folder).path()) {
        struct stat status {};
        if (::stat(QFile::encodeName(folder).constData(), &status) == 0) {
            return static_cast<std::uint64_t>(status.st_dev) == device ? std::nullopt
                                                                       : std::optional(folder);
        }
        // Only a folder that is not there sends the look further up; one that
        // cannot be looked at tells nothing.
        if ((errno != ENOENT && errno != ENOTDIR) || folder == u'/' || folder == u'.') {
            return std::nullopt;
        }
    }
}

} // namespace quillmar
