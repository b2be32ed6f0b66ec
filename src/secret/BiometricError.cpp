/*
 * Turns biometric unlock errors into translated messages and sorts cancellations from real
 * failures. Both free functions work on the variant, whichever kind of error it holds.
 */
#include "secret/BiometricError.h"

#include <QCoreApplication>

namespace quillmar {

QString BiometricError::description() const {
    // Each message is a literal inside its translate call, so that Qt's translation tools can
    // extract it.
    switch (code_) {
    case Code::authenticationFailed:
        //: Biometric unlock error
        return QCoreApplication::translate("BiometricError", "The fingerprint did not match.");
    // All four cancellations share one message.
    case Code::userCancel:
    case Code::userFallback:
    case Code::systemCancel:
    case Code::appCancel:
        //: Biometric unlock error
        return QCoreApplication::translate("BiometricError", "Biometric unlock was cancelled.");
    case Code::biometryNotAvailable:
        //: Biometric unlock error
        return QCoreApplication::translate("BiometricError",
                                           "The fingerprint reader is not available.");
    case Code::biometryNotEnrolled:
        //: Biometric unlock error
        return QCoreApplication::translate("BiometricError", "No fingerprints are enrolled.");
    case Code::biometryLockout:
        //: Biometric unlock error
        return QCoreApplication::translate("BiometricError",
                                           "Biometric unlock is locked after too many attempts.");
    case Code::invalidContext:
        //: Biometric unlock error
        return QCoreApplication::translate("BiometricError",
                                           "This biometric request can no longer be used.");
    }
    // Reached only by a value outside the enumeration, and gives an empty text.
    return {};
}

QString describe(const BiometricUnlockError& error) {
    // Compiles only while every alternative of the variant has a description().
    return std::visit([](const auto& e) { return e.description(); }, error);
}

bool isUserCancellation(const BiometricUnlockError& error) {
    // Null when the variant holds a secret-content error, which never counts as a cancellation.
    const auto* biometric = std::get_if<BiometricError>(&error);
    if (!biometric) {
        return false;
    }
    using Code = BiometricError::Code;
    switch (biometric->code()) {
    case Code::appCancel:
    case Code::systemCancel:
    case Code::userFallback:
    case Code::userCancel:
        return true;
    // A failed match, a lockout or a missing reader is a failure the user should hear about.
    default:
        return false;
    }
}

} // namespace quillmar
