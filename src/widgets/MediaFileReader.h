#pragma once

#include "markdown/MDMediaKind.h"
#include "platform/core/FileError.h"

#include <QByteArray>
#include <QString>
#include <expected>

namespace quillmar {

// The most bytes of an image or a PDF that are read into memory, from a file
// or a download alike.
inline constexpr qint64 mediaBytesLimit = 64LL * 1024 * 1024;

// Local media that a note names (or that a preview shows) is read, or handed
// to a player, only when it is a regular file within the size limit of its
// kind; the file is opened without blocking and checked on its descriptor
// (RegularFile), so a link to a device, a FIFO, a folder or a huge file is
// refused at once. A refusal carries a short localized reason, fit to show in
// place of the media. Safe on any thread.
class MediaFileReader {
public:
    MediaFileReader() = delete;

    // The largest file of a kind that is opened: images (and links of no
    // known kind, which are tried as images) and PDFs are read whole, so
    // mediaBytesLimit; audio and video are streamed by the player and have
    // no limit.
    static qint64 sizeLimit(MDMediaKind kind);

    // The content of an image or PDF file.
    static std::expected<QByteArray, FileError> read(const QString& path, MDMediaKind kind);
    // Checks an audio or video file before a player gets its path.
    static std::expected<void, FileError> check(const QString& path, MDMediaKind kind);
};

} // namespace quillmar
