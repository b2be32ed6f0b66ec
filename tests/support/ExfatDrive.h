#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <expected>

namespace quillmar::test {

// An exFAT file system, as on a USB stick, in an image file on a loop device,
// mounted through FUSE at a folder. A re-mount gives every file a new inode
// number; the file system cannot claim room ahead of a write (no fallocate).
// Mounting needs root, /dev/fuse, a free loop device and the exfat-fuse and
// exfatprogs programs; skipReason() says which was missing. Unmounted and
// detached when it goes.
class ExfatDrive {
public:
    struct Options {
        qint64 size = 64 << 20;
        // Given to the mount as "-o <options>" (exfat-fuse's uid, umask,
        // dmask, fmask...); none when empty.
        QString mountOptions;
    };

    ExfatDrive(const QString& image, const QString& mountPoint);
    ExfatDrive(const QString& image, const QString& mountPoint, const Options& options);
    ~ExfatDrive();
    ExfatDrive(const ExfatDrive&) = delete;
    ExfatDrive& operator=(const ExfatDrive&) = delete;

    const QString& skipReason() const { return skipReason_; }

    // Unmounts (which must succeed: two mounts of one image would corrupt
    // it) and mounts again; an error, empty on success.
    QString remount();
    // As a person who pulls the stick and puts it back; an error, empty on
    // success.
    QString unmount();
    QString mount();
    // Mounts it at another folder, made when missing, from now on: as the
    // desktop does when the stick's folder is taken.
    QString mountAt(const QString& mountPoint);

private:
    QString mountPoint_;
    QString mountOptions_;
    QString loopDevice_;
    QString skipReason_;
    bool mounted_ = false;
};

// Fills the drive that holds folder with a hidden file in it until no byte
// more fits; the file's path (remove it to free the room), or an error that
// says why it could not.
std::expected<QString, QString> fillDrive(const QString& folder);

} // namespace quillmar::test
