#include "support/UnpluggableDrive.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace quillmar::test {

namespace {

QString systemError(const char* what) {
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

UnpluggableDrive::UnpluggableDrive(const QString& mountPoint)
    : mountPoint_(mountPoint) {
    if (!store_.isValid() || !QDir().mkpath(mountPoint_)) {
        skipReason_ = "cannot make the folders of the drive";
        return;
    }
    if (::mount("tmpfs", QFile::encodeName(store_.path()).constData(), "tmpfs", 0, "size=16m") !=
        0) {
        skipReason_ = systemError("mounting a tmpfs (which needs root)");
        return;
    }
    storeMounted_ = true;
    skipReason_ = plugIn();
}

UnpluggableDrive::~UnpluggableDrive() {
    if (pluggedIn_) {
        // Something still holds it: detach it now, it goes when released.
        ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH);
    }
    if (storeMounted_) {
        ::umount2(QFile::encodeName(store_.path()).constData(), MNT_DETACH);
    }
}

QString UnpluggableDrive::unplug() {
    // A read under way holds the drive for a moment, as a person finds when
    // the eject asks them to wait.
    int error = 0;
    waitUntil([&] {
        error = ::umount(QFile::encodeName(mountPoint_).constData()) == 0 ? 0 : errno;
        return error != EBUSY;
    });
    if (error != 0) {
        errno = error;
        return systemError("unmounting the drive");
    }
    pluggedIn_ = false;
    return {};
}

QString UnpluggableDrive::plugIn() {
    if (::mount(QFile::encodeName(store_.path()).constData(),
                QFile::encodeName(mountPoint_).constData(), nullptr, MS_BIND, nullptr) != 0) {
        return systemError("binding the drive at its mount point");
    }
    pluggedIn_ = true;
    return {};
}

} // namespace quillmar::test
