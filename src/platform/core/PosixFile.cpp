#include "platform/core/PosixFile.h"

#include <QRandomGenerator>
#include <cerrno>
#include <climits>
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
    // 255 bytes per name, less the dot, the purpose, the dash and the digits.
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = path.left(slash + 1);
    const QByteArray name = path.mid(slash + 1).left(hiddenSiblingNameLimit);
    // Always as many digits, so that a name of this form is told by its length too.
    const QByteArray digits = QByteArray::number(QRandomGenerator::global()->generate64(), 16)
                                  .rightJustified(hiddenSiblingDigits, '0');
    return folder + '.' + name + '.' + purpose.toByteArray() + '-' + digits;
}

std::optional<int> renameAtomicallyWithoutReplacing(const QByteArray& from, const QByteArray& to,
                                                    bool isFolder) {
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
    return std::nullopt;
}

int renameWithoutReplacing(const QByteArray& from, const QByteArray& to, bool isFolder) {
    if (const auto renamed = renameAtomicallyWithoutReplacing(from, to, isFolder)) {
        return *renamed;
    }
    // A file where hard links are unsupported takes a name claimed first
    // with a new empty file, which only one caller can make: two saves that
    // keep conflict copies at once, or two programs, never take one name.
    if (!isFolder) {
        const int claim =
            ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (claim < 0) {
            return errno;
        }
        ::close(claim);
        if (::rename(from.constData(), to.constData()) == 0) {
            return 0;
        }
        const int error = errno;
        ::unlink(to.constData());
        return error;
    }
    // Folders have no atomic form left: check, then rename, accepting the
    // short window between.
    struct stat existing {};
    if (::lstat(to.constData(), &existing) == 0) {
        return EEXIST;
    }
    if (errno != ENOENT) {
        return errno;
    }
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

namespace {

// Copies what is left to read from source to target; 0 or an errno.
int copyRest(int source, int target) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(source, buffer, sizeof buffer);
        if (length == 0) {
            return 0;
        }
        if (length < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (!writeAll(target, QByteArrayView(buffer, length))) {
            return errno;
        }
    }
}

} // namespace

int copyToNewFile(const QByteArray& from, const QByteArray& to) {
    // Without blocking: a FIFO put in the file's place must not hang the copy.
    const int source = ::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (source < 0) {
        return errno;
    }
    struct stat status {};
    int error = ::fstat(source, &status) != 0 ? errno : S_ISREG(status.st_mode) ? 0 : EINVAL;
    const int target = error == 0 ? ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                           status.st_mode & 0777)
                                  : -1;
    if (error == 0 && target < 0) {
        error = errno;
    }
    if (target >= 0) {
        error = copyRest(source, target);
        if (error == 0 && ::fsync(target) != 0) {
            error = errno;
        }
        ::close(target);
        if (error != 0) {
            ::unlink(to.constData());
        }
    }
    ::close(source);
    return error;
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

std::expected<QByteArray, int> finalTarget(const QByteArray& path) {
    // The kernel's own limit on links followed while resolving one path.
    constexpr int mostLinksFollowed = 40;
    QByteArray current = path;
    for (int followed = 0; followed < mostLinksFollowed; ++followed) {
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(current.constData(), buffer, sizeof buffer);
        if (length < 0) {
            if (errno == EINVAL || errno == ENOENT) {
                return current; // not a link, or nothing there yet
            }
            return std::unexpected(errno);
        }
        if (size_t(length) == sizeof buffer) {
            return std::unexpected(ENAMETOOLONG);
        }
        QByteArray target(buffer, length);
        if (!target.startsWith('/')) {
            target.prepend(current.left(current.lastIndexOf('/') + 1));
        }
        current = std::move(target);
    }
    return std::unexpected(ELOOP);
}

bool isNothingAt(const QByteArray& path) {
    const auto target = finalTarget(path);
    if (!target) {
        // A folder on the way is a file now.
        return target.error() == ENOTDIR;
    }
    struct stat status {};
    return ::lstat(target->constData(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

} // namespace quillmar::posix
