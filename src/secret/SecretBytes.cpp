/*
 * Clears the temporary copies that would otherwise leave secret bytes in freed memory.
 */
#include "secret/SecretBytes.h"

#include <QString>
#include <openssl/crypto.h>

namespace quillmar {

SecretBytes SecretBytes::fromUtf8(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    SecretBytes bytes{QByteArrayView(utf8)};
    OPENSSL_cleanse(utf8.data(), std::size_t(utf8.size()));
    return bytes;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        // The vector's move assignment frees the old buffer without clearing it, so the wipe comes
        // first.
        wipe();
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

void SecretBytes::wipe() {
    if (!bytes_.empty()) {
        OPENSSL_cleanse(bytes_.data(), bytes_.size());
    }
}

} // namespace quillmar
