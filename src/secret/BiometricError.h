#pragma once

#include "secret/SecretContentError.h"

#include <QString>
#include <variant>

namespace quillmar {

// Why a biometric evaluation did not succeed. The codes keep the values that
// stored logs and callers of the macOS application know them by.
class BiometricError {
public:
    enum class Code {
        authenticationFailed = -1,
        userCancel = -2,
        userFallback = -3,
        systemCancel = -4,
        biometryNotAvailable = -6,
        biometryNotEnrolled = -7,
        biometryLockout = -8,
        appCancel = -9,
        invalidContext = -10,
    };

    constexpr BiometricError(Code code)
        : code_(code) {}
    constexpr Code code() const { return code_; }
    QString description() const;

    friend constexpr bool operator==(const BiometricError&, const BiometricError&) = default;

private:
    Code code_;
};

// What a biometric unlock fails with: a secret-content failure or a failure
// of the evaluation itself.
using BiometricUnlockError = std::variant<SecretContentError, BiometricError>;

QString describe(const BiometricUnlockError& error);

// True only when the error reports a cancellation (by the application, the
// system, the user, or the user choosing the password instead); the lock
// screen stays silent for those.
bool isUserCancellation(const BiometricUnlockError& error);

} // namespace quillmar
