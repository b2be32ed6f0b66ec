#pragma once

#include <QString>
#include <cstdint>

namespace quillmar {

// The failures every secret-content operation reports. Each carries a
// translated description that hosts show in the lock screen or an alert.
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

    constexpr SecretContentError(Code code)
        : code_(code) {}
    // A keychain failure with the keychain's signed 32-bit result code.
    static constexpr SecretContentError keychainFailure(std::int32_t status) {
        return SecretContentError(Code::keychainFailure, status);
    }

    constexpr Code code() const { return code_; }
    // The keychain result code; 0 for every other case.
    constexpr std::int32_t status() const { return status_; }
    QString description() const;

    friend constexpr bool operator==(const SecretContentError&,
                                     const SecretContentError&) = default;

private:
    constexpr SecretContentError(Code code, std::int32_t status)
        : code_(code)
        , status_(status) {}

    Code code_;
    std::int32_t status_ = 0;
};

} // namespace quillmar
