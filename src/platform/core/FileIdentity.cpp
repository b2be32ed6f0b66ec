#include "platform/core/FileIdentity.h"

#include <QFile>
#include <sys/stat.h>

namespace quillmar {

FileIdentity FileIdentity::fromStatus(const struct stat& status) {
    return {FileTime{status.st_mtim.tv_sec, status.st_mtim.tv_nsec}, std::int64_t(status.st_size),
            std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)};
}

std::optional<FileIdentity> FileIdentity::of(const QString& path) {
    return ofNativePath(QFile::encodeName(path));
}

std::optional<FileIdentity> FileIdentity::ofNativePath(const QByteArray& nativePath) {
    struct stat status {};
    if (::stat(nativePath.constData(), &status) != 0) {
        return std::nullopt;
    }
    return fromStatus(status);
}

std::optional<FileIdentity> FileIdentity::asRead(const QString& path,
                                                 const std::optional<FileTime>& modified) {
    auto identity = of(path);
    if (identity) {
        identity->modified = modified.value_or(FileTime{});
    }
    return identity;
}

} // namespace quillmar
