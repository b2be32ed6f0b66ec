#pragma once

#include <QString>
#include <cstdint>

namespace quillmar {

// The failures every secret-content operation reports. Each carries a
// translated description that hosts show in the lock screen or an alert,
// and, where a file could not be written, why for the log.
class SecretContentError {
public:
    enum class Code {
        keychainFailure,
        passwordRequired,
        metadataUnavailable,
        biometricUnavailable,
        biometricPasswordUnavailable,
        biometricAuthenticationFailed,
        unableToReadContent,
        unableToEncryptContent,
        unableToDecryptContent,
    };

    SecretContentError(Code code)
        : code_(code) {}
    // A keychain failure with the keychain's signed 32-bit result code.
    static SecretContentError keychainFailure(std::int32_t status) {
        return SecretContentError(Code::keychainFailure, status);
    }
    // Sealed content that could not be written: `unableToEncryptContent`,
    // which is all the person is shown, with the write's own failure (a
    // folder in the file's place, a full or read-only drive) as the reason.
    static SecretContentError unableToWrite(const QString& reason);

    constexpr Code code() const { return code_; }
    // The keychain result code; 0 for every other case.
    constexpr std::int32_t status() const { return status_; }
    QString description() const;
    // Why the operation failed, for the log: the write's own failure where
    // there was one, the description otherwise.
    QString reason() const;

    // The same failure, whatever the reason logged for it.
    friend bool operator==(const SecretContentError& left, const SecretContentError& right) {
        return left.code_ == right.code_ && left.status_ == right.status_;
    }

private:
    SecretContentError(Code code, std::int32_t status)
        : code_(code)
        , status_(status) {}

    Code code_;
    std::int32_t status_ = 0;
    QString writeFailure_;
};

} // namespace quillmar
