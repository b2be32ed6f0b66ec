#include "platform/core/FileTime.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>

namespace quillmar {

QDateTime FileTime::toDateTime() const {
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + nanoseconds / 1'000'000, Qt::UTC);
}

std::expected<FileTime, FileError> modificationTime(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        //: Error description when the modification date of a file cannot be read; %1 is its path
        return std::unexpected(FileError::fromErrno(
            errno, path,
            QCoreApplication::translate("FileError",
                                        "Could not read the modification date of “%1”.")));
    }
    return FileTime{info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

} // namespace quillmar
