/*
 * Builds a sealed note file and opens it again by the shortest route, as a baseline for timing.
 * Writing goes through SecretContentCrypto and SecretContentEnvelope, while reading unpacks the
 * layers by hand with Qt, nlohmann::json and OpenSSL. Both sides share the fixed password, and the
 * reader takes the encryption salt from the file itself, so a file can be opened without the
 * metadata that sealed it.
 */
#include "SealedNoteFile.h"

#include "secret/SecretContentCrypto.h"
#include "secret/SecretContentEnvelope.h"

#include <QFile>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <string>

namespace quillmar::bench {

namespace {

// Strict decoding: one invalid character gives an empty array instead of being skipped.
QByteArray fromBase64(const QByteArray& text) {
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    return result.decodingStatus == QByteArray::Base64DecodingStatus::Ok ? result.decoded
                                                                         : QByteArray();
}

} // namespace

QString sealedNotePassword() {
    return QStringLiteral("benchmark password");
}

// Both salts are drawn anew on each call, so a note must be sealed and stored with the same
// returned metadata.
SecretContentMetadata sealedNoteMetadata() {
    SecretContentMetadata metadata;
    metadata.id = QStringLiteral("6F1A2B3C-0000-4000-8000-000000000001");
    metadata.passwordSalt = SecretContentCrypto::randomSaltString();
    metadata.passwordVerifier =
        SecretContentCrypto::passwordVerifier(sealedNotePassword(), metadata.passwordSalt);
    metadata.encryptionSalt = SecretContentCrypto::randomSaltString();
    return metadata;
}

// Adds whole lines only, so the result can fall short of the request: with 55 ASCII characters a
// line, 102,400 gives 1,861 lines or 102,355 units, and less than 55 gives an empty note.
QString noteOfBytes(qsizetype bytes) {
    const QString line = QStringLiteral("- [ ] a line of a secret markdown note with some words\n");
    QString note;
    note.reserve(bytes);
    while (note.size() + line.size() <= bytes) {
        note += line;
    }
    return note;
}

bool writeSealedNote(const QString& path, const QString& note) {
    const SecretContentMetadata metadata = sealedNoteMetadata();
    const auto sealed = SecretContentCrypto::sealContent(note, sealedNotePassword(), metadata);
    QFile file(path);
    // The file is opened only once sealing has succeeded, so a failed seal does not truncate an
    // existing file.
    return sealed && file.open(QIODevice::WriteOnly) &&
           file.write(SecretContentEnvelope::encode({metadata, *sealed}).toUtf8()) >= 0;
}

QByteArray decryptInOneDecode(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray envelope = file.readAll();
    const QByteArray body = fromBase64(envelope.mid(25));
    const nlohmann::json payload = nlohmann::json::parse(body.cbegin(), body.cend());
    const QByteArray box =
        fromBase64(QByteArray::fromStdString(payload["ciphertext"].get<std::string>()));
    const QByteArray salt = fromBase64(
        QByteArray::fromStdString(payload["metadata"]["encryptionSalt"].get<std::string>()));
    const QByteArray passwordBytes = sealedNotePassword().toUtf8();
    unsigned char key[32];
    PKCS5_PBKDF2_HMAC(passwordBytes.constData(), int(passwordBytes.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                      SecretContentCrypto::keyDerivationIterations, EVP_sha256(), 32, key);
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    // The box holds a 12-byte nonce, the encrypted bytes and a 16-byte tag, so a box of 100 bytes
    // holds 72 of text.
    const int encryptedLength = int(box.size()) - 12 - 16;
    QByteArray plain(encryptedLength, Qt::Uninitialized);
    QByteArray tag = box.right(16);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key, nonce);
    EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(plain.data()), &written, nonce + 12,
                      encryptedLength);
    // The tag must be set before the final call, which checks it; until then the decrypted bytes
    // are unverified.
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, tag.data());
    const bool opened = EVP_DecryptFinal_ex(context, nullptr, &written) == 1;
    EVP_CIPHER_CTX_free(context);
    return opened ? plain : QByteArray();
}

qsizetype openInOneDecode(const QString& path) {
    const QByteArray plain = decryptInOneDecode(path);
    // An empty note also gives -1, as its plain bytes look like a failed decryption.
    return plain.isEmpty() ? -1 : QString::fromUtf8(plain).size();
}

} // namespace quillmar::bench
