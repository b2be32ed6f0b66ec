#include "platform/core/PosixFile.h"

#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmar::posix {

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

QByteArray hiddenSiblingPath(const QByteArray& path, QByteArrayView purpose) {
    // 255 bytes per name, less the dot, the purpose, the dash and 16 hex digits.
    constexpr qsizetype longestKeptName = 180;
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = path.left(slash + 1);
    const QByteArray name = path.mid(slash + 1).left(longestKeptName);
    return folder + '.' + name + '.' + purpose.toByteArray() + '-' +
           QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

int renameWithoutReplacing(const QByteArray& from, const QByteArray& to, bool isFolder) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
    // The file system lacks RENAME_NOREPLACE. A hard link fails atomically
    // when the name is taken.
    if (!isFolder) {
        if (::link(from.constData(), to.constData()) == 0) {
            if (::unlink(from.constData()) == 0) {
                return 0;
            }
            const int error = errno;
            ::unlink(to.constData());
            return error;
        }
        if (errno != EPERM && errno != ENOTSUP) {
            return errno;
        }
    }
    // Folders (and files where hard links are unsupported) have no atomic
    // form left: check, then rename, accepting the short window between.
    struct stat existing {};
    if (::lstat(to.constData(), &existing) == 0) {
        return EEXIST;
    }
    if (errno != ENOENT) {
        return errno;
    }
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

void syncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void syncParentFolder(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    syncFolder(slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash));
}

bool isNothingAt(const QByteArray& path) {
    struct stat status {};
    return ::lstat(path.constData(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

} // namespace quillmar::posix
