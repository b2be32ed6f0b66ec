#include "platform/core/AtomicWrite.h"

#include "platform/core/PosixFile.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmar {

namespace {

QString writeFailedMessage() {
    //: Error description when saving a file failed; %1 is the file's path
    return QCoreApplication::translate("FileError", "Could not save the file “%1”.");
}

// Creates a new hidden file beside target; returns its descriptor, or -1 with
// errno set.
int createTemporarySibling(const QByteArray& target, QByteArray& temporaryName) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryName = posix::hiddenSiblingPath(target, "write");
        const int fd =
            ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

} // namespace

std::expected<void, FileError> writeFileAtomically(const QString& path, QByteArrayView bytes) {
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporaryName;
    const int fd = createTemporarySibling(target, temporaryName);
    if (fd < 0) {
        return std::unexpected(FileError::fromErrno(errno, path, writeFailedMessage()));
    }

    struct stat existing {};
    const bool keepMode = ::stat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode);
    const bool written = (!keepMode || ::fchmod(fd, existing.st_mode & 07777) == 0) &&
                         posix::writeAll(fd, bytes) && ::fsync(fd) == 0;
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    const int closeError = errno;

    if (!written || !closed || ::rename(temporaryName.constData(), target.constData()) != 0) {
        const int code = !written ? writeError : !closed ? closeError : errno;
        ::unlink(temporaryName.constData());
        return std::unexpected(FileError::fromErrno(code, path, writeFailedMessage()));
    }
    posix::syncParentFolder(target);
    return {};
}

} // namespace quillmar
