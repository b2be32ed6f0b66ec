#pragma once

#include <QString>

namespace quillmar {

// The clear header of a secret file: the item's identity, the password
// verifier and the key-derivation salt. Made once when an item becomes
// secret; only `updatedAt` changes when the content is sealed again.
struct SecretContentMetadata {
    // Upper-case UUID text; also names the remembered password.
    QString id;
    bool isSecret = true;
    // Base64 of 16 random bytes, the verifier's salt.
    QString passwordSalt;
    // Base64 of SHA-256(passwordSalt bytes + password UTF-8).
    QString passwordVerifier;
    // Base64 of 16 random bytes, the key-derivation salt.
    QString encryptionSalt;
    int encryptionVersion = 1;
    bool storesPasswordInKeychain = false;
    // Seconds since 2001-01-01 00:00:00 UTC (not 1970), with fraction.
    double createdAt = 0;
    double updatedAt = 0;

    friend bool operator==(const SecretContentMetadata&, const SecretContentMetadata&) = default;
};

// Seconds between 1970-01-01 and 2001-01-01, the epoch of the metadata dates.
inline constexpr double secretMetadataEpochOffset = 978307200.0;

// The current time in seconds since 2001, with sub-millisecond fraction.
double currentSecretMetadataTime();

} // namespace quillmar
