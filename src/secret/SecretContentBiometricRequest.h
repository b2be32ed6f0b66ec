#pragma once

#include "secret/BiometricContext.h"
#include "secret/BiometricError.h"
#include "secret/SecretContentMetadata.h"
#include "secret/SecretPasswordMemory.h"

#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>

namespace quillmar {

// One biometric unlock attempt of a secret file. Its completion runs exactly
// once, always later and on the main thread: with the remembered password,
// or with a failure; a cancelled request completes as cancelled (`appCancel`)
// unless it had completed already.
class SecretContentBiometricRequest
    : public std::enable_shared_from_this<SecretContentBiometricRequest> {
public:
    using Result = std::expected<QString, BiometricUnlockError>;
    using Completion = std::function<void(Result)>;

    explicit SecretContentBiometricRequest(std::unique_ptr<BiometricContext> context);

    // Starts an unlock of the file at path: the remembered password is taken
    // and checked, the user is asked, and on success the file and the
    // password are checked again, so a file saved meanwhile fails the unlock.
    // Called on the main thread.
    static std::shared_ptr<SecretContentBiometricRequest>
    unlockWithBiometrics(const SecretPasswordMemory& memory, const QString& path,
                         const QString& reason, std::unique_ptr<BiometricContext> context,
                         Completion completion);

    // Runs the evaluation, or answers at once when cancelled or unavailable.
    void evaluate(const QString& reason, BiometricContext::Reply reply);
    // Marks the request cancelled and ends a running evaluation.
    void cancel();

private:
    struct Attempt {
        SecretPasswordMemory memory;
        QString path;
        SecretContentMetadata metadata;
        QString password;
        Completion completion;
    };

    void failLater(BiometricUnlockError error, Completion completion);
    void finish(bool success, std::optional<BiometricError> error, const Attempt& attempt);
    Result checkAgain(const Attempt& attempt) const;

    std::unique_ptr<BiometricContext> context_;
    // Guards the two flags between the main thread and the reader's reply;
    // re-entrant because a completion may cancel this same request.
    std::recursive_mutex stateLock_;
    bool isCancelled_ = false;
    bool isFinished_ = false;
};

} // namespace quillmar
