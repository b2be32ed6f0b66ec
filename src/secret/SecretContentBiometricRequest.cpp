/*
 * Asks the user for a biometric check before handing out the remembered password of a secret file.
 * The password is fetched first, so no prompt appears when there is none to give. The reader's
 * reply is posted to the main thread, where the file and the stored password are compared with
 * what was seen before the prompt. Two flags under one lock settle the race between cancelling and
 * finishing: the first finish wins, and a cancel set before it overrides its result.
 */
#include "secret/SecretContentBiometricRequest.h"

#include "secret/SecretContentEnvelope.h"

#include <QCoreApplication>

namespace quillmar {

namespace {

// Queued even when called on the main thread, so a completion does not run inside the call that
// started the request.
void onMainThread(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

SecretContentBiometricRequest::SecretContentBiometricRequest(
    std::unique_ptr<BiometricContext> context)
    : context_(std::move(context)) {}

std::shared_ptr<SecretContentBiometricRequest> SecretContentBiometricRequest::unlockWithBiometrics(
    const SecretPasswordMemory& memory, const QString& path, const QString& reason,
    std::unique_ptr<BiometricContext> context, Completion completion) {
    auto request = std::make_shared<SecretContentBiometricRequest>(std::move(context));
    // The header alone: the unlock that follows reads the file whole.
    const auto header = SecretContentEnvelope::readHeader(path);
    const auto state = header ? std::optional(header->state) : std::nullopt;
    if (!state || !state->metadata || !state->metadata->isSecret) {
        request->failLater(SecretContentError::Code::metadataUnavailable, std::move(completion));
        return request;
    }
    auto password = memory.storedPasswordForBiometrics(*state->metadata);
    if (!password) {
        request->failLater(password.error(), std::move(completion));
        return request;
    }
    auto attempt = std::make_shared<Attempt>(
        Attempt{memory, path, *state->metadata, std::move(*password), std::move(completion)});
    // The captures keep the request and its attempt alive until the reply is handled, even if the
    // caller drops its pointer.
    request->evaluate(reason,
                      [request, attempt](bool success, std::optional<BiometricError> error) {
                          onMainThread([request, attempt, success, error] {
                              request->finish(success, error, *attempt);
                          });
                      });
    return request;
}

// The lock spans the check and the start, so a cancel from another thread either is seen here or
// invalidates an evaluation already started.
void SecretContentBiometricRequest::evaluate(const QString& reason, BiometricContext::Reply reply) {
    std::lock_guard lock(stateLock_);
    if (isCancelled_) {
        reply(false, BiometricError::Code::appCancel);
        return;
    }
    const auto possible = context_ ? context_->canEvaluate()
                                   : std::unexpected(BiometricError::Code::biometryNotAvailable);
    if (!possible) {
        reply(false, possible.error());
        return;
    }
    context_->evaluate(reason, std::move(reply));
}

void SecretContentBiometricRequest::cancel() {
    {
        std::lock_guard lock(stateLock_);
        // Set before the context is invalidated, so that finish() reports appCancel whatever the
        // ended evaluation replies.
        isCancelled_ = true;
    }
    if (context_) {
        context_->invalidate();
    }
}

void SecretContentBiometricRequest::failLater(BiometricUnlockError error, Completion completion) {
    onMainThread([self = shared_from_this(), error, completion = std::move(completion)] {
        std::lock_guard lock(self->stateLock_);
        if (self->isFinished_) {
            return;
        }
        self->isFinished_ = true;
        completion(std::unexpected(
            self->isCancelled_ ? BiometricUnlockError(BiometricError::Code::appCancel) : error));
    });
}

void SecretContentBiometricRequest::finish(bool success, std::optional<BiometricError> error,
                                           const Attempt& attempt) {
    // Held through the completion, which may cancel this request again.
    std::lock_guard lock(stateLock_);
    if (isFinished_) {
        return;
    }
    // Set before the completion runs, so a second reply returns early and the completion is not
    // repeated.
    isFinished_ = true;
    Result result;
    if (isCancelled_) {
        result = std::unexpected(BiometricError::Code::appCancel);
    } else if (!success) {
        result = std::unexpected(error ? BiometricUnlockError(*error)
                                       : SecretContentError::Code::biometricAuthenticationFailed);
    } else {
        result = checkAgain(attempt);
    }
    attempt.completion(std::move(result));
}

SecretContentBiometricRequest::Result
SecretContentBiometricRequest::checkAgain(const Attempt& attempt) const {
    const auto header = SecretContentEnvelope::readHeader(attempt.path);
    // Absent metadata, as of a file that is no longer secret, also compares unequal and fails
    // here.
    if (!header || header->state.metadata != attempt.metadata) {
        return std::unexpected(SecretContentError::Code::metadataUnavailable);
    }
    const auto password = attempt.memory.storedPasswordForBiometrics(attempt.metadata);
    if (!password) {
        return std::unexpected(password.error());
    }
    // A password replaced in the store during the prompt is refused, though the metadata still
    // matches.
    if (*password != attempt.password) {
        return std::unexpected(SecretContentError::Code::biometricPasswordUnavailable);
    }
    attempt.memory.recordLastUse(attempt.metadata.id, attempt.memory.now());
    return *password;
}

} // namespace quillmar
