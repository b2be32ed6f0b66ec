/*
 * Reads a whole file into memory as raw bytes, on top of which the text variant decodes strictly,
 * and turns each failure into a FileError made from an errno value, the path and one shared
 * message.
 */
#include "storage/FileReading.h"

#include "platform/core/StrictUtf8.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmar {

namespace {

QString readFailedMessage() {
    //: Error description when a file could not be read; %1 is the file's path
    return QCoreApplication::translate("FileError", "Could not read the file “%1”.");
}

FileError readError(int code, const QString& path) {
    return FileError::fromErrno(code, path, readFailedMessage());
}

} // namespace

std::expected<QByteArray, FileError> readFileBytes(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(readError(errno, path));
    }
    struct stat status {};
    // Opening a directory read-only succeeds, so a directory is turned away here rather than at
    // the first read.
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd);
        return std::unexpected(readError(EISDIR, path));
    }
    QByteArray bytes;
    // The size is only a hint for the allocation: the loop reads until end of file, so a file that
    // reports 0 or grows meanwhile is still read whole.
    bytes.reserve(status.st_size > 0 ? static_cast<qsizetype>(status.st_size) : 0);
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Saved first because close() may overwrite errno.
            const int code = errno;
            ::close(fd);
            return std::unexpected(readError(code, path));
        }
        bytes.append(buffer, count);
    }
    ::close(fd);
    return bytes;
}

std::expected<QString, FileError> readUtf8File(const QString& path) {
    auto bytes = readFileBytes(path);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    auto text = decodeStrictUtf8(*bytes, InitialByteOrderMark::drop);
    if (!text) {
        return std::unexpected(readError(EILSEQ, path));
    }
    return std::move(*text);
}

} // namespace quillmar
