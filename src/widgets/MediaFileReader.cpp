#include "widgets/MediaFileReader.h"

#include "platform/core/FileReading.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <cerrno>
#include <limits>

namespace quillmar {

namespace {

// The refusal of a file, with a reason short enough for the place of the
// media, where the link itself shows as its tool tip.
FileError refusal(const FileError& error) {
    QString reason;
    if (error.code == EISDIR) {
        //: Media attachment status: a media link names a folder
        reason = QCoreApplication::translate("MediaFileReader", "A folder, not a file");
    } else if (error.code == EINVAL) {
        //: Media attachment status: a media link names a device, a pipe or another
        //: special file, which is never read
        reason = QCoreApplication::translate("MediaFileReader", "Not a regular file");
    } else {
        //: Media attachment status: a media file could not be opened
        reason = QCoreApplication::translate("MediaFileReader", "The file cannot be read");
    }
    return {error.code, error.path, reason};
}

// Reads a regular file through the descriptor it was checked on, which it
// keeps open while it lives.
class RegularFileDevice : public QFile {
public:
    explicit RegularFileDevice(RegularFile file)
        : file_(std::move(file)) {
        open(file_.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
    }
    ~RegularFileDevice() override { close(); }

private:
    RegularFile file_;
};

std::expected<RegularFile, FileError> openWithinLimit(const QString& path, MDMediaKind kind) {
    auto file = RegularFile::open(path);
    if (!file) {
        return std::unexpected(refusal(file.error()));
    }
    const qint64 limit = MediaFileReader::sizeLimit(kind);
    if (file->size() > limit) {
        //: Media attachment status: a media file is too large to show; %1 is the
        //: largest size shown, such as "64 MiB"
        const QString reason = QCoreApplication::translate("MediaFileReader", "Larger than %1")
                                   .arg(QLocale().formattedDataSize(limit, 0));
        return std::unexpected(FileError{EFBIG, path, reason});
    }
    return file;
}

} // namespace

qint64 MediaFileReader::sizeLimit(MDMediaKind kind) {
    switch (kind) {
    case MDMediaKind::video:
    case MDMediaKind::audio:
    case MDMediaKind::pdf:
        return std::numeric_limits<qint64>::max();
    case MDMediaKind::image:
    case MDMediaKind::unknown:
        break;
    }
    return mediaBytesLimit;
}

std::expected<QByteArray, FileError> MediaFileReader::read(const QString& path, MDMediaKind kind) {
    auto file = openWithinLimit(path, kind);
    if (!file) {
        return std::unexpected(file.error());
    }
    auto bytes = file->read();
    if (!bytes) {
        return std::unexpected(refusal(bytes.error()));
    }
    return bytes;
}

std::expected<std::unique_ptr<QIODevice>, FileError> MediaFileReader::openPdf(const QString& path) {
    auto file = openWithinLimit(path, MDMediaKind::pdf);
    if (!file) {
        return std::unexpected(file.error());
    }
    auto device = std::make_unique<RegularFileDevice>(std::move(*file));
    if (!device->isOpen()) {
        return std::unexpected(refusal(FileError{EIO, path, {}}));
    }
    return device;
}

std::expected<void, FileError> MediaFileReader::check(const QString& path, MDMediaKind kind) {
    auto file = openWithinLimit(path, kind);
    if (!file) {
        return std::unexpected(file.error());
    }
    return {};
}

} // namespace quillmar
