#include "storage/StringDigest.h"

#include <QByteArray>
#include <array>
#include <openssl/evp.h>

namespace quillmar {

QString sha256HexDigest(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // One-shot digest over a memory buffer; it fails only when the library
    // cannot allocate, which leaves no way to continue.
    if (EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest.data(), &length,
                   EVP_sha256(), nullptr) != 1) {
        qFatal("SHA-256 digest failed");
    }
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest.data()), length).toHex());
}

} // namespace quillmar
