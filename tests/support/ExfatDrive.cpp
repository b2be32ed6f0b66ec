/*
 * Builds an exFAT drive from an image file by running system tools, and can fill a drive to its
 * last byte. The constructor checks, formats, attaches a loop device and mounts, in that order;
 * the first step that fails leaves its reason in skipReason_ and ends the work. Later mounts reuse
 * that loop device, and the destructor unmounts before it detaches.
 */
#include "support/ExfatDrive.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quillmar::test {

namespace {

// Runs a program to its end; its output, or an error that says why it failed.
std::expected<QString, QString> runProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    // The tools explain failures on standard error; merging the channels brings that text into the
    // returned error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The wait also fails when the program could not be started, so that case ends up here too.
    if (!process.waitForFinished(hangGuardMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return std::unexpected(program + ' ' + arguments.join(' ') + ": " +
                               QString::fromLocal8Bit(process.readAll()).trimmed());
    }
    return QString::fromLocal8Bit(process.readAll()).trimmed();
}

} // namespace

ExfatDrive::ExfatDrive(const QString& image, const QString& mountPoint)
    : ExfatDrive(image, mountPoint, Options()) {}

ExfatDrive::ExfatDrive(const QString& image, const QString& mountPoint, const Options& options)
    : mountPoint_(mountPoint)
    , mountOptions_(options.mountOptions) {
    if (::geteuid() != 0) {
        skipReason_ = "mounting an exFAT image needs root";
        return;
    }
    if (!QFileInfo::exists("/dev/fuse")) {
        skipReason_ = "no /dev/fuse: FUSE is not available";
        return;
    }
    const QStringList systemFolders{"/usr/sbin", "/sbin", "/usr/bin", "/bin"};
    for (const char* name : {"mkfs.exfat", "mount.exfat-fuse", "losetup", "umount"}) {
        if (QStandardPaths::findExecutable(name, systemFolders).isEmpty()) {
            skipReason_ = QString("%1 is not installed (exfatprogs, exfat-fuse)").arg(name);
            return;
        }
    }
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(options.size)) {
        skipReason_ = "cannot make the image " + image;
        return;
    }
    file.close();
    if (const auto made = runProgram("mkfs.exfat", {image}); !made) {
        skipReason_ = made.error();
        return;
    }
    const auto device = runProgram("losetup", {"--find", "--show", image});
    if (!device) {
        skipReason_ = "no loop device: " + device.error();
        return;
    }
    // With --show, losetup prints the path of the device it chose. It is kept before mounting, so
    // the destructor detaches it even if the mount fails.
    loopDevice_ = *device;
    QDir().mkpath(mountPoint_);
    if (const QString failure = mount(); !failure.isEmpty()) {
        skipReason_ = failure;
    }
}

ExfatDrive::~ExfatDrive() {
    if (mounted_ && !runProgram("umount", {mountPoint_})) {
        // Something still holds it: detach it now, it goes when released.
        (void)runProgram("umount", {"--lazy", mountPoint_});
    }
    if (!loopDevice_.isEmpty()) {
        (void)runProgram("losetup", {"--detach", loopDevice_});
    }
}

QString ExfatDrive::remount() {
    if (const QString failure = unmount(); !failure.isEmpty()) {
        return failure;
    }
    return mount();
}

QString ExfatDrive::unmount() {
    // A listing or a read under way holds the drive for a moment, as a
    // person finds when the eject asks them to wait.
    QString failure;
    // Each try overwrites failure, so what is returned is the outcome of the last one.
    waitUntil([&] {
        const auto unmounted = runProgram("umount", {mountPoint_});
        failure = unmounted ? QString() : unmounted.error();
        return unmounted.has_value();
    });
    // A failed unmount leaves the flag as it was, so the destructor still tries to unmount.
    mounted_ = mounted_ && !failure.isEmpty();
    return failure;
}

QString ExfatDrive::mount() {
    QStringList arguments;
    if (!mountOptions_.isEmpty()) {
        arguments = {"-o", mountOptions_};
    }
    arguments += {loopDevice_, mountPoint_};
    const auto mounted = runProgram("mount.exfat-fuse", arguments);
    mounted_ = mounted.has_value();
    return mounted ? QString() : mounted.error();
}

// The drive must be unmounted first: the old folder is forgotten here, and later unmounts,
// remounts and the destructor use the new one.
QString ExfatDrive::mountAt(const QString& mountPoint) {
    mountPoint_ = mountPoint;
    QDir().mkpath(mountPoint_);
    return mount();
}

std::expected<QString, QString> fillDrive(const QString& folder) {
    const QString path = folder + "/.filler";
    // O_EXCL makes a second fill fail while the first filler file is still there.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        return std::unexpected("cannot make " + path + ": " + qt_error_string(errno));
    }
    // A write that no longer fits is tried again at half its length, down to
    // one byte, so that the last cluster fills too.
    const QByteArray block(64 * 1024, 'f');
    int error = 0;
    // A partial write keeps the length and tries again. On a full drive the length goes 65536,
    // 32768 and so on to 1, then to 0, which ends the loop without an error.
    for (qsizetype chunk = block.size(); chunk > 0 && error == 0;) {
        const ssize_t written = ::write(fd, block.constData(), size_t(chunk));
        if (written < 0 && errno == ENOSPC) {
            chunk /= 2;
        } else if (written < 0) {
            error = errno;
        }
    }
    // Errors that the system held back while buffering the writes come out here.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    ::close(fd);
    if (error != 0) {
        return std::unexpected("cannot fill " + folder + ": " + qt_error_string(error));
    }
    return path;
}

} // namespace quillmar::test
