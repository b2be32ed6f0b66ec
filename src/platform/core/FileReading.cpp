/*
 * Reads regular files through a descriptor whose type is checked once it is open, and decodes the
 * bytes as strict UTF-8 for the text functions. The path-based helpers go through openAt() and
 * read(), so the type check and the size found at open bound what they return. A QString path is
 * encoded to native bytes first; those bytes are decoded again just for path() and error messages.
 * Errors pass up unchanged as FileError values.
 */
#include "platform/core/FileReading.h"

#include "platform/core/StrictUtf8.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quillmar {

namespace {

QString readFailedMessage() {
    //: Error description when a file could not be read; %1 is the file's path
    return QCoreApplication::translate("FileError", "Could not read the file “%1”.");
}

// The message goes out with its %1 unfilled, together with the path and the errno value. Callers
// pick up errno before a later call can change it.
FileError readError(int code, const QString& path) {
    return FileError::fromErrno(code, path, readFailedMessage());
}

FileError notRegularFileToReadError(const QString& path) {
    return {
        EINVAL, path,
        //: Error description when a document is a pipe, a device or another special
        //: file, which is never read; %1 is the file's path
        QCoreApplication::translate("FileError", "Could not read “%1”: it is not a regular file.")
            .arg(path)};
}

// Reads up to size bytes from offset on; fewer when the file shrank meanwhile.
std::expected<QByteArray, int> readUpTo(int fd, qint64 offset, qsizetype size) {
    // The bytes start uninitialised, so the truncate at the end is what keeps unread ones from
    // reaching the caller.
    QByteArray bytes(size, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < size) {
        // pread takes its own offset and leaves the descriptor's position alone, so repeated reads
        // do not affect one another. It may return less than asked: of 100 bytes, a first count of
        // 60 makes the next call ask for 40 at offset + 60.
        const ssize_t count =
            ::pread(fd, bytes.data() + filled, size_t(size - filled), off_t(offset + filled));
        if (count == 0) {
            break;
        }
        if (count < 0) {
            // A signal interrupted the call before a byte was read, so the same request is made
            // again.
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(errno);
        }
        filled += count;
    }
    bytes.truncate(filled);
    return bytes;
}

} // namespace

std::expected<RegularFile, FileError> RegularFile::open(const QString& path) {
    return openAt(QFile::encodeName(path));
}

std::expected<RegularFile, FileError> RegularFile::openAt(const QByteArray& nativePath) {
    const QString path = QFile::decodeName(nativePath);
    // O_NONBLOCK keeps open() of a FIFO from waiting for a writer; it has no
    // effect on reading a regular file.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return std::unexpected(readError(errno, path));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        // close() may overwrite errno, so the code is saved first.
        const int code = errno;
        ::close(fd);
        return std::unexpected(readError(code, path));
    }
    // A folder opens without error under O_RDONLY, so it is caught here and reported as EISDIR.
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return std::unexpected(S_ISDIR(status.st_mode) ? readError(EISDIR, path)
                                                       : notRegularFileToReadError(path));
    }
    return RegularFile(fd, qint64(status.st_size), path);
}

RegularFile::RegularFile(int descriptor, qint64 size, QString path)
    : descriptor_(descriptor)
    , size_(size)
    , path_(std::move(path)) {}

// The -1 left in other tells its destructor that there is nothing to close, so the descriptor
// keeps a single owner.
RegularFile::RegularFile(RegularFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1))
    , size_(other.size_)
    , path_(std::move(other.path_)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    // Without this check, self-assignment would close the descriptor and then keep its number.
    if (this != &other) {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        descriptor_ = std::exchange(other.descriptor_, -1);
        size_ = other.size_;
        path_ = std::move(other.path_);
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

std::expected<QByteArray, FileError> RegularFile::read(qsizetype limit) const {
    return readAt(0, limit);
}

std::expected<QByteArray, FileError> RegularFile::readAt(qint64 offset, qsizetype limit) const {
    // Values out of range are cut, not refused. With size_ 10, offset 8 and limit 5 give min(2, 5)
    // = 2 bytes; an offset of 12 becomes 10 and gives none, as does a negative limit.
    offset = std::clamp<qint64>(offset, 0, size_);
    const qsizetype size =
        qsizetype(std::min<qint64>(size_ - offset, std::max<qsizetype>(limit, 0)));
    auto bytes = readUpTo(descriptor_, offset, size);
    if (!bytes) {
        return std::unexpected(readError(bytes.error(), path_));
    }
    return std::move(*bytes);
}

std::expected<QByteArray, FileError> readFileBytes(const QString& path, qsizetype limit) {
    return readFileBytesAt(QFile::encodeName(path), limit);
}

std::expected<QByteArray, FileError> readFileBytesAt(const QByteArray& nativePath,
                                                     qsizetype limit) {
    auto file = RegularFile::openAt(nativePath);
    if (!file) {
        return std::unexpected(file.error());
    }
    return file->read(limit);
}

std::expected<QString, FileError> readUtf8File(const QString& path) {
    return readUtf8FileAt(QFile::encodeName(path));
}

std::expected<QString, FileError> readUtf8FileAt(const QByteArray& nativePath) {
    auto bytes = readFileBytesAt(nativePath);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    auto text = decodeStrictUtf8(*bytes, InitialByteOrderMark::drop);
    if (!text) {
        // No system call failed here, so the error code is supplied by hand.
        return std::unexpected(readError(EILSEQ, QFile::decodeName(nativePath)));
    }
    return std::move(*text);
}

std::expected<VersionedText, FileError> readVersionedUtf8FileAt(const QByteArray& nativePath) {
    const auto version = FileIdentity::ofNativePath(nativePath);
    const auto bytes = readFileBytesAt(nativePath);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    auto text = decodeStrictUtf8(*bytes, InitialByteOrderMark::drop);
    if (!text) {
        return std::unexpected(readError(EILSEQ, QFile::decodeName(nativePath)));
    }
    // Failing to take the identity does not fail the read: the text is returned without a version.
    return VersionedText{std::move(*text),
                         version ? std::optional(version->withContent(*bytes)) : std::nullopt};
}

} // namespace quillmar
