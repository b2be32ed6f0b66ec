#pragma once

#include "platform/core/FileError.h"
#include "platform/core/FileIdentity.h"

#include <QByteArray>
#include <QString>
#include <expected>
#include <limits>
#include <optional>

namespace quillmar {

// A regular file opened for reading. The name (symbolic links followed) is
// opened without blocking and its type checked on the opened descriptor
// before any byte is read, so a FIFO, a device or a folder in place of a
// file fails at once instead of hanging or reading for ever, and is left in
// place; a name pointed elsewhere after the check cannot slip one in. The
// file closes when the object goes.
class RegularFile {
public:
    static std::expected<RegularFile, FileError> open(const QString& path);
    // The same for a path in the file system's own bytes, which a QString
    // cannot hold faithfully when a name in it is not valid UTF-8.
    static std::expected<RegularFile, FileError> openAt(const QByteArray& nativePath);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    const QString& path() const { return path_; }
    // The open descriptor, for reading through a QFile opened on it without
    // taking it over (QFileDevice::DontCloseHandle).
    int descriptor() const { return descriptor_; }
    // The size found at open, in bytes.
    qint64 size() const { return size_; }
    // The content from the start: at most limit bytes and at most size()
    // (fewer when the file shrank meanwhile). Each call reads afresh.
    std::expected<QByteArray, FileError>
    read(qsizetype limit = std::numeric_limits<qsizetype>::max()) const;
    // At most limit bytes from offset on, within size(); fewer when the file
    // shrank meanwhile.
    std::expected<QByteArray, FileError> readAt(qint64 offset, qsizetype limit) const;

private:
    RegularFile(int descriptor, qint64 size, QString path);

    int descriptor_ = -1;
    qint64 size_ = 0;
    QString path_;
};

// The content of the file at path, at most limit bytes of it, read as
// RegularFile reads it.
std::expected<QByteArray, FileError>
readFileBytes(const QString& path, qsizetype limit = std::numeric_limits<qsizetype>::max());
std::expected<QByteArray, FileError>
readFileBytesAt(const QByteArray& nativePath,
                qsizetype limit = std::numeric_limits<qsizetype>::max());

// The file's content as UTF-8 text, read as readFileBytes() reads it; a
// byte-order mark at the start is dropped. Bytes that are not valid UTF-8 fail
// with EILSEQ.
std::expected<QString, FileError> readUtf8File(const QString& path);
std::expected<QString, FileError> readUtf8FileAt(const QByteArray& nativePath);

// A file's text with the version it was read from.
struct VersionedText {
    QString text;
    // The identity taken before the read, so that a change made while
    // reading shows as another version later, with the digest of the very
    // bytes read (a byte-order mark and all); none when it could not be taken.
    std::optional<FileIdentity> version;
};
// The file's text as readUtf8FileAt() reads it, and its version.
std::expected<VersionedText, FileError> readVersionedUtf8FileAt(const QByteArray& nativePath);

} // namespace quillmar
