#include "platform/core/FileIdentity.h"

#include <QCryptographicHash>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmar {

namespace {

// The digest of the bytes read through the descriptor; none when a read
// fails.
std::optional<QByteArray> digestOfDescriptor(int fd) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) {
            continue;
        }
        if (length < 0) {
            return std::nullopt;
        }
        if (length == 0) {
            return hash.result();
        }
        hash.addData(QByteArrayView(buffer, length));
    }
}

} // namespace

FileIdentity FileIdentity::fromStatus(const struct stat& status) {
    return {FileTime{status.st_mtim.tv_sec, status.st_mtim.tv_nsec}, std::int64_t(status.st_size),
            std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)};
}

std::optional<FileIdentity> FileIdentity::of(const QString& path) {
    return ofNativePath(QFile::encodeName(path));
}

std::optional<FileIdentity> FileIdentity::ofNativePath(const QByteArray& nativePath) {
    struct stat status {};
    if (::stat(nativePath.constData(), &status) != 0) {
        return std::nullopt;
    }
    return fromStatus(status);
}

std::optional<FileIdentity> FileIdentity::asRead(const QString& path,
                                                 const std::optional<FileTime>& modified) {
    auto identity = of(path);
    if (identity) {
        identity->modified = modified.value_or(FileTime{});
    }
    return identity;
}

QByteArray FileIdentity::digestOf(QByteArrayView bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

FileIdentity FileIdentity::withContent(QByteArrayView bytes) const {
    FileIdentity identity = *this;
    identity.contentDigest = digestOf(bytes);
    return identity;
}

bool FileIdentity::sameVersionAs(const QByteArray& nativePath, const struct stat& status) const {
    if (!S_ISREG(status.st_mode)) {
        return false;
    }
    if (fromStatus(status) == *this) {
        return true;
    }
    return contentDigest && digestOfFile(nativePath) == contentDigest;
}

std::optional<QByteArray> FileIdentity::digestOfFile(const QByteArray& nativePath) {
    // Without blocking: a FIFO put in the file's place must not hang the read.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    auto digest = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? digestOfDescriptor(fd)
                                                                       : std::nullopt;
    ::close(fd);
    return digest;
}

} // namespace quillmar
