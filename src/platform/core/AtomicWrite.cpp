#include "platform/core/AtomicWrite.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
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

// Creates a new, uniquely named hidden file beside path; returns its
// descriptor and name, or -1 with errno set.
int createTemporarySibling(const QString& path, QByteArray& temporaryName) {
    const QFileInfo info(path);
    const QString prefix = info.absolutePath() + QStringLiteral("/.") + info.fileName();
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryName = QFile::encodeName(
            prefix + QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                                   QLatin1Char('0')));
        const int fd =
            ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

bool writeAll(int fd, QByteArrayView bytes) {
    const char* data = bytes.data();
    qsizetype remaining = bytes.size();
    while (remaining > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(remaining));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        remaining -= written;
    }
    return true;
}

// Makes the rename itself durable. Some file systems cannot sync a folder;
// the content is already on disk then, so that is not a failure.
void syncFolderOf(const QString& path) {
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::expected<void, FileError> writeFileAtomically(const QString& path, QByteArrayView bytes) {
    QByteArray temporaryName;
    const int fd = createTemporarySibling(path, temporaryName);
    if (fd < 0) {
        return std::unexpected(FileError::fromErrno(errno, path, writeFailedMessage()));
    }

    struct stat existing {};
    const QByteArray target = QFile::encodeName(path);
    const bool keepMode = ::stat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode);
    const bool written = (!keepMode || ::fchmod(fd, existing.st_mode & 07777) == 0) &&
                         writeAll(fd, bytes) && ::fsync(fd) == 0;
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    const int closeError = errno;

    if (!written || !closed || ::rename(temporaryName.constData(), target.constData()) != 0) {
        const int code = !written ? writeError : !closed ? closeError : errno;
        ::unlink(temporaryName.constData());
        return std::unexpected(FileError::fromErrno(code, path, writeFailedMessage()));
    }
    syncFolderOf(path);
    return {};
}

} // namespace quillmar
