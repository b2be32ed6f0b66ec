/*
 * Turns text and a password into a Base64 box and back. Sealing and opening by password both go
 * through deriveSecretKey(), so they agree only while the salt, iteration count and key length
 * stay the same. The overloads that open content end in openBox(), which gives out text only after
 * the tag has been verified. The password verifier is a separate digest with its own salt and
 * plays no part in the encryption. Expected failures come back as error values, and key and plain
 * text bytes are held in SecretBytes, which wipes them on each return path.
 */
#include "secret/SecretContentCrypto.h"

#include "platform/core/StrictUtf8.h"
#include "secret/StrictBase64.h"

#include <QUuid>
#include <climits>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace quillmar {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The result may hold null when allocation fails, so callers test it before use.
CipherContext newCipherContext() {
    return {EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free};
}

// EVP updates take int lengths; long texts go through in slices.
constexpr std::size_t cipherSlice = std::size_t(1) << 30;

// Feeds the input through update in pieces that fit an int. For 2.5 GiB the slices are 1 GiB, 1
// GiB and 0.5 GiB. GCM writes as many bytes as it reads, so one offset serves both buffers and a
// differing count is a failure. Empty input makes no call and succeeds.
template <typename Update>
bool updateInSlices(Update update, unsigned char* out, const unsigned char* in, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const int slice = int(std::min(cipherSlice, size - done));
        int written = 0;
        if (update(out + done, &written, in + done, slice) != 1 || written != slice) {
            return false;
        }
        done += std::size_t(slice);
    }
    return true;
}

} // namespace

bool SecretContentCrypto::systemRandom(std::span<unsigned char> bytes) {
    // RAND_bytes takes an int length, so a longer span is refused before the cast could truncate
    // it.
    return bytes.size() <= std::size_t(INT_MAX) && RAND_bytes(bytes.data(), int(bytes.size())) == 1;
}

// Of the metadata only encryptionSalt is used. A missing or undecodable salt gives
// unableToEncryptContent even when the caller is opening content, since the openers pass this
// error on unchanged.
std::expected<SecretBytes, SecretContentError>
SecretContentCrypto::deriveSecretKey(const QString& password,
                                     const SecretContentMetadata& metadata) {
    const auto salt = StrictBase64::decode(metadata.encryptionSalt);
    if (!salt || salt->isEmpty()) {
        return std::unexpected(SecretContentError::Code::unableToEncryptContent);
    }
    const SecretBytes passwordBytes = SecretBytes::fromUtf8(password);
    if (passwordBytes.empty() || passwordBytes.size() > std::size_t(INT_MAX)) {
        return std::unexpected(SecretContentError::Code::passwordRequired);
    }
    SecretBytes key(keyLength);
    if (PKCS5_PBKDF2_HMAC(
            reinterpret_cast<const char*>(passwordBytes.data()), int(passwordBytes.size()),
            reinterpret_cast<const unsigned char*>(salt->constData()), int(salt->size()),
            keyDerivationIterations, EVP_sha256(), keyLength, key.data()) != 1) {
        return std::unexpected(SecretContentError::Code::unableToEncryptContent);
    }
    return key;
}

std::expected<QString, SecretContentError>
SecretContentCrypto::sealContent(const QString& content, const QString& password,
                                 const SecretContentMetadata& metadata,
                                 const RandomSource& random) {
    const auto key = deriveSecretKey(password, metadata);
    if (!key) {
        return std::unexpected(key.error());
    }
    const SecretContentError failure = SecretContentError::Code::unableToEncryptContent;
    const SecretBytes plain = SecretBytes::fromUtf8(content);
    // Combined box: nonce, encrypted bytes (as many as the plain bytes), tag.
    QByteArray box(qsizetype(nonceLength + plain.size() + tagLength), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    unsigned char* encrypted = nonce + nonceLength;
    unsigned char* tag = encrypted + plain.size();
    // The nonce is written straight into the box and must be fresh for each seal: repeating one
    // under the same key breaks GCM's secrecy and its authentication.
    if (!random(std::span(nonce, nonceLength))) {
        return std::unexpected(failure);
    }
    const CipherContext context = newCipherContext();
    // The cipher is chosen first, then the nonce length, and the key and nonce last, because the
    // nonce is read at the length set by then.
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceLength, nullptr) != 1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key->data(), nonce) != 1) {
        return std::unexpected(failure);
    }
    const auto update = [&](unsigned char* out, int* written, const unsigned char* in, int size) {
        return EVP_EncryptUpdate(context.get(), out, written, in, size);
    };
    int finalLength = 0;
    // GCM holds nothing back, so the final step must add no bytes; they would land where the tag
    // goes. The tag can be fetched only after that step.
    if (!updateInSlices(update, encrypted, plain.data(), plain.size()) ||
        EVP_EncryptFinal_ex(context.get(), encrypted + plain.size(), &finalLength) != 1 ||
        finalLength != 0 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagLength, tag) != 1) {
        return std::unexpected(failure);
    }
    return StrictBase64::encode(box);
}

std::expected<QString, SecretContentError>
SecretContentCrypto::openContent(const QString& ciphertext, const QString& password,
                                 const SecretContentMetadata& metadata) {
    // Characters beyond Latin-1 become "?", which Base64 decoding refuses.
    return openContent(QByteArrayView(ciphertext.toLatin1()), password, metadata);
}

std::expected<QString, SecretContentError>
SecretContentCrypto::openContent(QByteArrayView ciphertext, const QString& password,
                                 const SecretContentMetadata& metadata) {
    // Decoded before the key is derived, so malformed Base64 fails without the cost of the
    // iterations.
    const auto box = StrictBase64::decode(ciphertext);
    if (!box) {
        return std::unexpected(SecretContentError::Code::unableToDecryptContent);
    }
    const auto key = deriveSecretKey(password, metadata);
    if (!key) {
        return std::unexpected(key.error());
    }
    return openBox(*box, *key);
}

std::expected<QString, SecretContentError>
SecretContentCrypto::openContent(const QString& ciphertext, const SecretBytes& key) {
    const auto box = StrictBase64::decode(ciphertext);
    if (!box) {
        return std::unexpected(SecretContentError::Code::unableToDecryptContent);
    }
    return openBox(*box, key);
}

std::expected<QString, SecretContentError> SecretContentCrypto::openBox(const QByteArray& box,
                                                                        const SecretBytes& key) {
    const SecretContentError failure = SecretContentError::Code::unableToDecryptContent;
    // The minimum of 28 bytes is a sealed empty text. A shorter box would make the unsigned length
    // below wrap around, and a shorter key would be read past its end, as OpenSSL takes 32 bytes
    // from the bare pointer.
    if (box.size() < nonceLength + tagLength || key.size() != std::size_t(keyLength)) {
        return std::unexpected(failure);
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    const unsigned char* encrypted = nonce + nonceLength;
    const std::size_t encryptedLength = std::size_t(box.size()) - nonceLength - tagLength;
    // A copy, because the control call that sets the tag takes a pointer to non-const data.
    QByteArray tag = box.right(tagLength);
    SecretBytes plain(encryptedLength);
    const CipherContext context = newCipherContext();
    if (!context ||
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceLength, nullptr) != 1 ||
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) != 1) {
        return std::unexpected(failure);
    }
    const auto update = [&](unsigned char* out, int* written, const unsigned char* in, int size) {
        return EVP_DecryptUpdate(context.get(), out, written, in, size);
    };
    int finalLength = 0;
    // The tag is checked by the final step; nothing is returned unless it holds.
    if (!updateInSlices(update, plain.data(), encrypted, encryptedLength) ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagLength, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(context.get(), plain.data() + encryptedLength, &finalLength) != 1) {
        return std::unexpected(failure);
    }
    // Bytes that pass the tag but are not valid UTF-8 give the same error as a wrong password or
    // an altered box.
    auto text = decodeStrictUtf8(plain.view(), InitialByteOrderMark::keep);
    if (!text) {
        return std::unexpected(failure);
    }
    return std::move(*text);
}

QString SecretContentCrypto::passwordVerifier(const QString& password, const QString& salt) {
    const QByteArray saltBytes = StrictBase64::decode(salt).value_or(QByteArray());
    const SecretBytes passwordBytes = SecretBytes::fromUtf8(password);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
    const DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), saltBytes.constData(), std::size_t(saltBytes.size())) !=
            1 ||
        EVP_DigestUpdate(context.get(), passwordBytes.data(), passwordBytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &digestLength) != 1) {
        // SHA-256 on memory only fails when the library cannot allocate; an
        // empty verifier never matches a stored one.
        return {};
    }
    // The 32 digest bytes become 44 characters.
    return StrictBase64::encode(QByteArrayView(digest, digestLength));
}

bool SecretContentCrypto::passwordMatches(const QString& password,
                                          const SecretContentMetadata& metadata) {
    const QByteArray computed = passwordVerifier(password, metadata.passwordSalt).toLatin1();
    const QByteArray stored = metadata.passwordVerifier.toUtf8();
    // The empty check keeps a failed digest from matching an empty stored verifier. Lengths are
    // compared first because CRYPTO_memcmp reads the same count from both sides.
    return !computed.isEmpty() && computed.size() == stored.size() &&
           CRYPTO_memcmp(computed.constData(), stored.constData(), std::size_t(stored.size())) == 0;
}

QString SecretContentCrypto::randomSaltString(int byteCount) {
    QByteArray bytes(byteCount, Qt::Uninitialized);
    if (systemRandom(std::span(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()))) {
        return StrictBase64::encode(bytes);
    }
    // The UUID text has 36 characters whatever byteCount asks for, so this salt is 48 characters
    // long, against 24 for the default 16 random bytes.
    return StrictBase64::encode(
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8());
}

} // namespace quillmar
