#pragma once

#include "platform/core/FileIdentity.h"
#include "secret/SecretContentMetadata.h"
#include "secret/SecretEnvelopeStamp.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

namespace quillmar {

// The sealed form stored in a secret file: the clear metadata and the Base64
// of the AES-GCM combined box.
struct EncryptedPayload {
    SecretContentMetadata metadata;
    QString ciphertext;
};

// What a reader learns of a file before decrypting it.
struct SecretContentState {
    // Absent when the file is not secret or its envelope is damaged.
    std::optional<SecretContentMetadata> metadata;
    // The file's text starts with the envelope prefix.
    bool isSecretPayload = false;
};

// A file read once for opening it: its secret state and what the later steps
// need, so that the password check and the decryption read and decode
// nothing again. Only what the state calls for is kept.
struct SecretContentFile {
    SecretContentState state;
    // The "ciphertext" (Base64 of the sealed box) of an envelope that decodes,
    // as the JSON held it.
    std::string ciphertext;
    // The text of a file that is not secret.
    QString plainText;
    // The version read, taken from the opened file before its bytes were
    // read, with the digest of those bytes.
    FileIdentity version;
    SecretEnvelopeStamp stamp;
};

// What a host that shows a file locked learns of it without reading it whole
// (SecretContentEnvelope::readHeader()).
struct SecretContentHeader {
    SecretContentState state;
    // The version read, taken from the opened file before its bytes were read.
    FileIdentity version;
    SecretEnvelopeStamp stamp;
};

// The text of a secret file: "QuillmarSecretContent:v1:" followed by the
// Base64 of the compact JSON of an `EncryptedPayload`, with nothing after it.
// Version 1 is the only format; stored files depend on every byte of it.
class SecretContentEnvelope {
public:
    static constexpr QLatin1StringView prefix{"QuillmarSecretContent:v1:"};
    // The prefix without its version, for code that recognises a secret file
    // by its first bytes without decoding it.
    static constexpr QByteArrayView secretContentMarker{"QuillmarSecretContent:"};

    static bool startsWithMarker(QByteArrayView firstBytes);
    // Reads only the first bytes of a file; false when it cannot be read.
    static bool fileStartsWithMarker(const QString& path);

    // The whole envelope text for a payload.
    static QString encode(const EncryptedPayload& payload);
    // Decodes an envelope text; absent without the prefix, or when the body
    // is not strict Base64 of exactly one JSON payload (nothing after it, no
    // deep nesting) with all nine metadata keys.
    static std::optional<EncryptedPayload> decode(QStringView text);
    // The state of a text already read from a file.
    static SecretContentState stateOf(QStringView text);

    // Reads a whole file as UTF-8; absent when it is missing, unreadable, not
    // a regular file or not valid UTF-8.
    static std::optional<QString> readUtf8File(const QString& path);
    // The secret state of a file; absent when it cannot be read as UTF-8.
    static std::optional<SecretContentState> readSecretPayload(const QString& path);
    // The file with its state and its envelope decoded once; absent when it
    // cannot be read as UTF-8. The envelope is decoded from the file's bytes:
    // a valid one is ASCII, so it is never turned into text on the way.
    static std::optional<SecretContentFile> readFile(const QString& path);
    // The secret state of a file as far as its two ends tell it, so that a
    // large secret file shows locked without its sealed box being read or
    // decoded: the metadata is decoded from the JSON at both ends of the body,
    // and the body's length and the Base64 of both ends are checked as the
    // whole body would be. A file that does not start with the prefix is not
    // secret (whether it is text is for whoever reads it whole). Damage in the
    // middle of the body shows only when the file is read whole (readFile(),
    // as unlocking does); ends of another shape than a sealed box running
    // between them are decoded from the whole body. Metadata that stands
    // before the box is taken only once the Base64 between the ends is seen
    // to hold nothing but the box, for a member after it would replace it in
    // the whole read. Absent when the file cannot be opened.
    static std::optional<SecretContentHeader> readHeader(const QString& path);
};

} // namespace quillmar
