#pragma once

#include "markdown/MDMediaKind.h"
#include "platform/core/FileError.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <expected>
#include <memory>

namespace quillmar {

// The most bytes of media that are read into memory: an image file, or a
// downloaded image or PDF.
inline constexpr qint64 mediaBytesLimit = 64LL * 1024 * 1024;

// Local media that a note names (or that a preview shows) is read, or handed
// to a loader or a player, only when it is a regular file within the size
// limit of its kind; the file is opened without blocking and checked on its
// descriptor (RegularFile), so a link to a device, a FIFO, a folder or a huge
// picture is refused at once. A refusal carries a short localized reason, fit
// to show in place of the media. Safe on any thread.
class MediaFileReader {
public:
    MediaFileReader() = delete;

    // The largest file of a kind that is opened: images (and links of no
    // known kind, which are tried as images) are read whole, so
    // mediaBytesLimit; the PDF loader reads only the parts of a file it
    // shows, and players stream audio and video, so those have no limit.
    static qint64 sizeLimit(MDMediaKind kind);

    // The content of an image file.
    static std::expected<QByteArray, FileError> read(const QString& path, MDMediaKind kind);
    // A PDF file, open for a loader that reads what it needs of it; the device
    // holds its own descriptor of the file checked, whatever the name comes
    // to point at later.
    static std::expected<std::unique_ptr<QIODevice>, FileError> openPdf(const QString& path);
    // Checks an audio or video file before a player gets its path.
    static std::expected<void, FileError> check(const QString& path, MDMediaKind kind);
};

} // namespace quillmar
