#include "platform/core/FileMove.h"

#include "platform/core/PosixFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmar {

namespace {

FileError moveError(int code, const QString& from, const QString& to) {
    if (code == EEXIST) {
        //: Error description when a move or rename would replace an existing item; %1 is its path
        return FileError::fromErrno(
            code, to,
            QCoreApplication::translate("FileError",
                                        "Could not move the item: “%1” already exists."));
    }
    //: Error description when moving or renaming an item failed; %1 is the item's path
    return FileError::fromErrno(code, from,
                                QCoreApplication::translate("FileError", "Could not move “%1”."));
}

// All helpers below return 0 or the errno of the first failure.

// On a case-insensitive file system "a.md" and "A.md" find the same entry, and
// a rename between them would be a no-op or refused: go through a free name.
int renameThroughFreeName(const QByteArray& from, const QByteArray& to, bool isFolder) {
    const QByteArray between = posix::hiddenSiblingPath(from, "rename");
    if (const int error = posix::renameWithoutReplacing(from, between, isFolder)) {
        return error;
    }
    if (const int error = posix::renameWithoutReplacing(between, to, isFolder)) {
        posix::renameWithoutReplacing(between, from, isFolder);
        return error;
    }
    return 0;
}

QString absoluteCleanPath(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Whether to names the very item at from under a different case of its name,
// as a case-insensitive file system resolves it. A hard link (another entry
// for the same inode) is another item and does not count.
bool isSameItemInOtherCase(const QString& from, const QString& to, const struct stat& source) {
    struct stat target {};
    if (::lstat(QFile::encodeName(to).constData(), &target) != 0 ||
        target.st_dev != source.st_dev || target.st_ino != source.st_ino ||
        (!S_ISDIR(source.st_mode) && source.st_nlink != 1)) {
        return false;
    }
    const QFileInfo fromInfo(absoluteCleanPath(from));
    const QFileInfo toInfo(absoluteCleanPath(to));
    return fromInfo.path() == toInfo.path() &&
           fromInfo.fileName().compare(toInfo.fileName(), Qt::CaseInsensitive) == 0;
}

int setTimes(const QByteArray& path, const struct stat& info, int flags) {
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    return ::utimensat(AT_FDCWD, path.constData(), times, flags) == 0 ? 0 : errno;
}

int copyItem(const QByteArray& from, const QByteArray& to);

// Calls visit with the name of each entry of the folder at path ("." and ".."
// left out) until it returns an error, and returns that error or the one
// that stopped the listing.
int forEachEntry(const QByteArray& path, const std::function<int(const QByteArray&)>& visit) {
    DIR* folder = ::opendir(path.constData());
    if (!folder) {
        return errno;
    }
    int error = 0;
    while (!error) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            error = errno;
            break;
        }
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            error = visit(name);
        }
    }
    ::closedir(folder);
    return error;
}

int copyFile(const QByteArray& from, const QByteArray& to, const struct stat& info) {
    const int input = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        return errno;
    }
    const int output = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (output < 0) {
        const int error = errno;
        ::close(input);
        return error;
    }
    int error = 0;
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    while (!error) {
        const ssize_t count = ::read(input, buffer.data(), size_t(buffer.size()));
        if (count == 0) {
            break;
        }
        if (count < 0) {
            error = errno == EINTR ? 0 : errno;
        } else if (!posix::writeAll(output, QByteArrayView(buffer.constData(), count))) {
            error = errno;
        }
    }
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (!error && (::fchmod(output, info.st_mode & 07777) != 0 || ::futimens(output, times) != 0 ||
                   ::fsync(output) != 0)) {
        error = errno;
    }
    ::close(input);
    if (::close(output) != 0 && !error) {
        error = errno;
    }
    return error;
}

int copyFolder(const QByteArray& from, const QByteArray& to, const struct stat& info) {
    // Writable for us while filling; the original permissions come last.
    if (::mkdir(to.constData(), 0700) != 0) {
        return errno;
    }
    int error = forEachEntry(
        from, [&](const QByteArray& name) { return copyItem(from + '/' + name, to + '/' + name); });
    if (!error && ::chmod(to.constData(), info.st_mode & 07777) != 0) {
        error = errno;
    }
    if (!error) {
        posix::syncFolder(to);
        error = setTimes(to, info, 0);
    }
    return error;
}

int copySymbolicLink(const QByteArray& from, const QByteArray& to, const struct stat& info) {
    QByteArray target(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    const ssize_t length = ::readlink(from.constData(), target.data(), size_t(target.size()));
    if (length < 0) {
        return errno;
    }
    if (length >= target.size()) { // changed since lstat
        return EAGAIN;
    }
    target.truncate(length);
    if (::symlink(target.constData(), to.constData()) != 0) {
        return errno;
    }
    return setTimes(to, info, AT_SYMLINK_NOFOLLOW);
}

int copyItem(const QByteArray& from, const QByteArray& to) {
    struct stat info {};
    if (::lstat(from.constData(), &info) != 0) {
        return errno;
    }
    if (S_ISDIR(info.st_mode)) {
        return copyFolder(from, to, info);
    }
    if (S_ISREG(info.st_mode)) {
        return copyFile(from, to, info);
    }
    if (S_ISLNK(info.st_mode)) {
        return copySymbolicLink(from, to, info);
    }
    return ENOTSUP; // devices, pipes and sockets are not notes
}

int removeItem(const QByteArray& path) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) {
        return errno;
    }
    if (!S_ISDIR(info.st_mode)) {
        return ::unlink(path.constData()) == 0 ? 0 : errno;
    }
    const int error =
        forEachEntry(path, [&](const QByteArray& name) { return removeItem(path + '/' + name); });
    return error ? error : ::rmdir(path.constData()) == 0 ? 0 : errno;
}

int moveAcrossFileSystems(const QByteArray& from, const QByteArray& to, bool isFolder) {
    const QByteArray copy = posix::hiddenSiblingPath(to, "move");
    if (const int error = copyItem(from, copy)) {
        removeItem(copy);
        return error;
    }
    if (const int error = posix::renameWithoutReplacing(copy, to, isFolder)) {
        removeItem(copy);
        return error;
    }
    posix::syncParentFolder(to);
    return removeItem(from);
}

} // namespace

std::expected<void, FileError> moveItemWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    struct stat info {};
    if (::lstat(source.constData(), &info) != 0) {
        return std::unexpected(moveError(errno, from, to));
    }
    if (absoluteCleanPath(from) == absoluteCleanPath(to)) {
        return {};
    }
    const bool isFolder = S_ISDIR(info.st_mode);
    int error = posix::renameWithoutReplacing(source, target, isFolder);
    if (error == EEXIST && isSameItemInOtherCase(from, to, info)) {
        error = renameThroughFreeName(source, target, isFolder);
    } else if (error == EXDEV) {
        error = moveAcrossFileSystems(source, target, isFolder);
    }
    if (error) {
        return std::unexpected(moveError(error, from, to));
    }
    return {};
}

std::expected<QString, FileError> moveUnreadableFileAside(const QString& path) {
    for (int number = 0;; ++number) {
        QString aside = path + QStringLiteral(".unreadable");
        if (number > 0) {
            aside += QLatin1Char('.') + QString::number(number);
        }
        auto moved = moveItemWithoutReplacing(path, aside);
        if (moved) {
            return aside;
        }
        if (moved.error().code != EEXIST) {
            return std::unexpected(moved.error());
        }
    }
}

std::expected<QString, FileError> moveItemToTrash(const QString& path) {
    QFile file(path);
    if (file.moveToTrash()) {
        return file.fileName();
    }
    // QFile does not keep the system error; a vanished item is the one case
    // worth telling apart.
    struct stat info {};
    const int code = ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? 0 : errno;
    //: Error description when moving an item to the Trash failed; %1 is its path, %2 the reason
    return std::unexpected(
        FileError{code, path,
                  QCoreApplication::translate("FileError", "Could not move “%1” to the Trash: %2")
                      .arg(path, code ? qt_error_string(code) : file.errorString())});
}

} // namespace quillmar
