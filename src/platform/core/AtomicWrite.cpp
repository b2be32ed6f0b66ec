#include "platform/core/AtomicWrite.h"

#include "platform/core/PosixFile.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <climits>
#include <expected>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmar {

namespace {

QString writeFailedMessage() {
    //: Error description when saving a file failed; %1 is the file's path
    return QCoreApplication::translate("FileError", "Could not save the file “%1”.");
}

QString existsMessage() {
    //: Error description when a new file could not be created because an item took its
    //: place; %1 is the file's path
    return QCoreApplication::translate("FileError",
                                       "Could not create the file “%1”: something else is there.");
}

FileError notRegularFileToSaveError(const QString& path) {
    return {
        EINVAL, path,
        //: Error description when the file to save is a pipe, a device, a folder or
        //: another special file, which is left as it is; %1 is the file's path
        QCoreApplication::translate("FileError", "Could not save “%1”: it is not a regular file.")
            .arg(path)};
}

// The file a write to path replaces: path itself, or where its chain of
// symbolic links ends, so that the link stays a link and the file it names
// gets the new text. The end need not exist yet. Fails with errno.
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

// Writes bytes, flushed to disk, to a new hidden file beside target, with
// target's permissions when it has some, and puts it in place with place
// (which returns 0 or an errno). No temporary file remains either way.
std::expected<void, FileError> writeBeside(const QString& path, const QByteArray& target,
                                           QByteArrayView bytes, std::optional<mode_t> mode,
                                           int (*place)(const QByteArray&, const QByteArray&)) {
    QByteArray temporaryName;
    const int fd = createTemporarySibling(target, temporaryName);
    if (fd < 0) {
        return std::unexpected(FileError::fromErrno(errno, path, writeFailedMessage()));
    }
    const bool written =
        (!mode || ::fchmod(fd, *mode) == 0) && posix::writeAll(fd, bytes) && ::fsync(fd) == 0;
    int error = written ? 0 : errno;
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0) {
        error = place(temporaryName, target);
    }
    if (error != 0) {
        ::unlink(temporaryName.constData());
        if (error == EEXIST) {
            return std::unexpected(FileError::fromErrno(error, path, existsMessage()));
        }
        return std::unexpected(FileError::fromErrno(error, path, writeFailedMessage()));
    }
    posix::syncParentFolder(target);
    return {};
}

int replace(const QByteArray& from, const QByteArray& to) {
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

int placeWithoutReplacing(const QByteArray& from, const QByteArray& to) {
    return posix::renameWithoutReplacing(from, to, /*isFolder=*/false);
}

} // namespace

std::expected<void, FileError> writeFileAtomically(const QString& path, QByteArrayView bytes) {
    const auto resolved = finalTarget(QFile::encodeName(path));
    if (!resolved) {
        return std::unexpected(FileError::fromErrno(resolved.error(), path, writeFailedMessage()));
    }
    struct stat existing {};
    if (::stat(resolved->constData(), &existing) != 0) {
        return writeBeside(path, *resolved, bytes, std::nullopt, replace);
    }
    if (!S_ISREG(existing.st_mode)) {
        return std::unexpected(notRegularFileToSaveError(path));
    }
    return writeBeside(path, *resolved, bytes, existing.st_mode & 07777, replace);
}

std::expected<void, FileError> createFileAtomically(const QString& path, QByteArrayView bytes) {
    return writeBeside(path, QFile::encodeName(path), bytes, std::nullopt, placeWithoutReplacing);
}

} // namespace quillmar
