#include "platform/core/FileIdentity.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

namespace quillmar {

namespace {

// XXH3 with 128 bits (xxHash): telling one version of a file from another
// needs no cryptographic strength, as the versions compared are the file's
// own and not chosen to collide, and it hashes at memory speed, so a check of
// a long note costs little more than reading it.
class ContentHash {
public:
    ContentHash()
        : state_(XXH3_createState(), &XXH3_freeState) {
        // It fails only when the library cannot allocate, which leaves no way on.
        if (!state_ || XXH3_128bits_reset(state_.get()) != XXH_OK) {
            qFatal("content hash failed");
        }
    }

    void add(const char* bytes, size_t length) {
        if (XXH3_128bits_update(state_.get(), bytes, length) != XXH_OK) {
            qFatal("content hash failed");
        }
    }

    QByteArray result() const { return canonical(XXH3_128bits_digest(state_.get())); }

    static QByteArray canonical(XXH128_hash_t hash) {
        XXH128_canonical_t bytes;
        XXH128_canonicalFromHash(&bytes, hash);
        return QByteArray(reinterpret_cast<const char*>(bytes.digest), sizeof bytes.digest);
    }

private:
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state_;
};

// The digest of the bytes read through the descriptor; none when a read
// fails.
std::optional<QByteArray> digestOfDescriptor(int fd) {
    ContentHash hash;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) {
            continue;
        }
        if (length < 0) {
            return std::nullopt;
        }
        if (length == 0) {
            return hash.result();
        }
        hash.add(buffer, size_t(length));
    }
}

} // namespace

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

QByteArray FileIdentity::digestOf(QByteArrayView bytes) {
    return ContentHash::canonical(XXH3_128bits(bytes.data(), size_t(bytes.size())));
}

FileIdentity FileIdentity::withContent(QByteArrayView bytes) const {
    FileIdentity identity = *this;
    identity.contentDigest = digestOf(bytes);
    return identity;
}

bool FileIdentity::sameVersionAs(const QByteArray& nativePath, const struct stat& status) const {
    if (!S_ISREG(status.st_mode)) {
        return false;
    }
    if (contentDigest) {
        return digestOfFile(nativePath) == contentDigest;
    }
    return fromStatus(status) == *this;
}

std::optional<QByteArray> FileIdentity::digestOfFile(const QByteArray& nativePath) {
    // Without blocking: a FIFO put in the file's place must not hang the read.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    auto digest = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? digestOfDescriptor(fd)
                                                                       : std::nullopt;
    ::close(fd);
    return digest;
}

std::optional<FileIdentity> FileIdentity::ofContentAt(const QByteArray& nativePath) {
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat before {};
    struct stat after {};
    std::optional<FileIdentity> identity;
    if (::fstat(fd, &before) == 0 && S_ISREG(before.st_mode)) {
        const auto digest = digestOfDescriptor(fd);
        // A write under way shows in the time or the size (the bytes read
        // then may be half of each version): the writer's own change event
        // brings another look once it is done.
        if (digest && ::fstat(fd, &after) == 0 && fromStatus(after) == fromStatus(before)) {
            identity = fromStatus(before);
            identity->contentDigest = *digest;
        }
    }
    ::close(fd);
    return identity;
}

} // namespace quillmar
