/*
 * Builds a drive in a temporary store and shows it at the mount point through a bind mount.
 * Unplugging removes only the bind, so the file system in the store keeps its files for the next
 * plugIn(). While the drive is built, the first error becomes the skip reason and the steps after
 * it are left out.
 */
#include "support/UnpluggableDrive.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace quillmar::test {

namespace {

QString systemError(const QString& what, int error) {
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

UnpluggableDrive::UnpluggableDrive(const QString& mountPoint, Kind kind, const QString& device)
    : mountPoint_(mountPoint) {
    const QDir store(store_.path());
    if (!store_.isValid() || !QDir().mkpath(mountPoint_) || !store.mkpath("drive")) {
        skipReason_ = "cannot make the folders of the drive";
        return;
    }
    drive_ = store.filePath("drive");
    switch (kind) {
    case Kind::ownFileSystem:
        skipReason_ = mountOutOfTheWay(drive_, "tmpfs", "size=16m", device);
        break;
    // Nothing to mount here: plugIn() binds the plain folder in the store.
    case Kind::folderOfTheSameDisk:
        break;
    case Kind::overlayOfTwoFileSystems: {
        // Without inode numbers made unique across the layers (xino), the
        // kernel hands out each file's own layer's device.
        const QString layers = store.filePath("layers");
        if (!store.mkpath("lower") || !store.mkpath("layers")) {
            skipReason_ = "cannot make the folders of the overlay";
            break;
        }
        // The tmpfs has to be mounted before "upper" and "work" are made, or it would hide them.
        // Both lie on it because an overlay needs its work folder on the file system of its upper
        // layer.
        skipReason_ = mountOutOfTheWay(layers, "tmpfs", "size=16m");
        if (skipReason_.isEmpty() &&
            !(QDir(layers).mkpath("upper") && QDir(layers).mkpath("work"))) {
            skipReason_ = "cannot make the upper layer of the overlay";
        }
        if (skipReason_.isEmpty()) {
            skipReason_ = mountOutOfTheWay(
                drive_, "overlay",
                QFile::encodeName(QStringLiteral("lowerdir=%1,upperdir=%2/upper,workdir=%2/work,"
                                                 "xino=off")
                                      .arg(store.filePath("lower"), layers)));
        }
        break;
    }
    }
    if (skipReason_.isEmpty()) {
        skipReason_ = plugIn();
    }
}

// This body runs before store_ is destroyed, so the mounts are detached before the temporary
// folder is removed.
UnpluggableDrive::~UnpluggableDrive() {
    if (pluggedIn_) {
        // Something still holds it: detach it now, it goes when released.
        ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH);
    }
    // The overlay was mounted after the tmpfs that holds its upper layer, so it comes off first.
    for (auto mount = storeMounts_.crbegin(); mount != storeMounts_.crend(); ++mount) {
        ::umount2(QFile::encodeName(*mount).constData(), MNT_DETACH);
    }
}

QString UnpluggableDrive::mountOutOfTheWay(const QString& folder, const char* type,
                                           const QByteArray& options, const QString& source) {
    const QByteArray from = source.isEmpty() ? QByteArray(type) : QFile::encodeName(source);
    if (::mount(from.constData(), QFile::encodeName(folder).constData(), type, 0,
                options.constData()) != 0) {
        // Kept at once, as building the message may change errno.
        const int error = errno;
        return systemError(
            QStringLiteral("mounting a %1 (which needs root)").arg(QString::fromLatin1(type)),
            error);
    }
    // Noted only after the mount succeeded, so the destructor detaches nothing that was never
    // mounted.
    storeMounts_.append(folder);
    return {};
}

QString UnpluggableDrive::unplug() {
    // A read under way holds the drive for a moment, as a person finds when
    // the eject asks them to wait.
    int error = 0;
    // Only EBUSY is tried again; success or another error ends the wait. If the drive stays busy
    // until the hang guard passes, EBUSY is what gets reported, and pluggedIn_ stays true so that
    // the destructor detaches the drive.
    waitUntil([&] {
        error = ::umount(QFile::encodeName(mountPoint_).constData()) == 0 ? 0 : errno;
        return error != EBUSY;
    });
    if (error != 0) {
        return systemError(QStringLiteral("unmounting the drive"), error);
    }
    pluggedIn_ = false;
    return {};
}

QString UnpluggableDrive::plugIn() {
    if (::mount(QFile::encodeName(drive_).constData(), QFile::encodeName(mountPoint_).constData(),
                nullptr, MS_BIND, nullptr) != 0) {
        return systemError(QStringLiteral("binding the drive at its mount point"), errno);
    }
    pluggedIn_ = true;
    return {};
}

} // namespace quillmar::test
