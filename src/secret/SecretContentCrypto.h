#pragma once

#include "secret/SecretBytes.h"
#include "secret/SecretContentError.h"
#include "secret/SecretContentMetadata.h"

#include <QByteArrayView>
#include <QString>
#include <expected>
#include <functional>
#include <span>

namespace quillmar {

// The cryptography of secret content: PBKDF2-HMAC-SHA256 key derivation,
// AES-256-GCM sealing, the SHA-256 password verifier and salts. Stateless; no
// derived key is kept here: every seal and open derives it anew, unless the
// caller keeps keys and opens with one of them.
class SecretContentCrypto {
public:
    static constexpr int keyDerivationIterations = 120'000;
    static constexpr int keyLength = 32;
    static constexpr int nonceLength = 12;
    static constexpr int tagLength = 16;
    static constexpr int saltLength = 16;

    // Fills the bytes from a secure random source; false when it fails.
    using RandomSource = std::function<bool(std::span<unsigned char>)>;
    static bool systemRandom(std::span<unsigned char> bytes);

    static std::expected<SecretBytes, SecretContentError>
    deriveSecretKey(const QString& password, const SecretContentMetadata& metadata);

    // The Base64 of the combined box (nonce, encrypted bytes, tag). A random
    // source that fails fails the seal: the nonce has no weaker fallback.
    static std::expected<QString, SecretContentError>
    sealContent(const QString& content, const QString& password,
                const SecretContentMetadata& metadata, const RandomSource& random = systemRandom);

    static std::expected<QString, SecretContentError>
    openContent(const QString& ciphertext, const QString& password,
                const SecretContentMetadata& metadata);
    // The same for a "ciphertext" in bytes, as an envelope read from a file
    // holds it.
    static std::expected<QString, SecretContentError>
    openContent(QByteArrayView ciphertext, const QString& password,
                const SecretContentMetadata& metadata);
    // The same with the key deriveSecretKey() made for the item's metadata,
    // for callers that keep keys across opens.
    static std::expected<QString, SecretContentError> openContent(const QString& ciphertext,
                                                                  const SecretBytes& key);

    // Base64 of SHA-256 over the decoded salt (none when it does not decode)
    // followed by the password's UTF-8 bytes.
    static QString passwordVerifier(const QString& password, const QString& salt);

    // Whether the password's verifier equals the item's, compared in constant time.
    static bool passwordMatches(const QString& password, const SecretContentMetadata& metadata);

    // Base64 of fresh random bytes. Should the random source fail, the Base64
    // of a new UUID's text stands in, as stored files may already hold.
    static QString randomSaltString(int byteCount = saltLength);

private:
    // Opens a decoded combined box (nonce, encrypted bytes, tag).
    static std::expected<QString, SecretContentError> openBox(const QByteArray& box,
                                                              const SecretBytes& key);
};

} // namespace quillmar
