#pragma once

#include "secret/SecretContentCrypto.h"
#include "secret/SecretContentEnvelope.h"

namespace quillmar::test {

// Metadata of a new secret item for a password, as enabling makes it.
inline SecretContentMetadata makeSecretMetadata(const QString& password) {
    SecretContentMetadata metadata;
    metadata.id = QStringLiteral("5B0F4C1E-6E1A-4C55-9E43-7A34B0C2D9F1");
    metadata.passwordSalt = SecretContentCrypto::randomSaltString();
    metadata.passwordVerifier =
        SecretContentCrypto::passwordVerifier(password, metadata.passwordSalt);
    metadata.encryptionSalt = SecretContentCrypto::randomSaltString();
    metadata.createdAt = 787000000.25;
    metadata.updatedAt = 787000000.25;
    return metadata;
}

// The envelope text of a content sealed under a password.
inline QString makeEnvelope(const QString& content, const QString& password,
                            const SecretContentMetadata& metadata) {
    return SecretContentEnvelope::encode(
        {metadata, SecretContentCrypto::sealContent(content, password, metadata).value()});
}

} // namespace quillmar::test
