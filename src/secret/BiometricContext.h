#pragma once

#include "secret/BiometricError.h"

#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

// One biometric evaluation session, the counterpart of an authentication
// context: it tells whether biometric authentication can be evaluated, runs
// one evaluation, and can be invalidated, which ends a running evaluation
// with an `appCancel` failure.
class BiometricContext {
public:
    // Called exactly once per evaluation, on any thread: success, or the
    // failure's error.
    using Reply = std::function<void(bool success, std::optional<BiometricError> error)>;

    virtual ~BiometricContext() = default;
    virtual std::expected<void, BiometricError> canEvaluate() = 0;
    // The reason says why the user is asked; readers without a display of
    // their own may not show it.
    virtual void evaluate(const QString& reason, Reply reply) = 0;
    virtual void invalidate() = 0;
};

using BiometricContextFactory = std::function<std::unique_ptr<BiometricContext>()>;

} // namespace quillmar
