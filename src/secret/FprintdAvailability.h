#pragma once

#include "secret/BiometricError.h"
#include "secret/FprintdBiometricContext.h"

#include <QString>
#include <expected>
#include <memory>
#include <mutex>

namespace quillmar {

// What fprintd last said about its default device, kept per endpoint: the
// device's path when a finger of the user is enrolled, otherwise why
// biometrics are not available. The daemon is asked with asynchronous calls
// on the main thread's event loop, one round at a time, so a check reads the
// last answer and never waits on the bus (a slow daemon would otherwise hold
// the interface up for its time-outs). Until the first answer, biometrics
// count as not available.
class FprintdAvailability : public std::enable_shared_from_this<FprintdAvailability> {
public:
    // The one instance of the endpoint (its connection and service).
    static std::shared_ptr<FprintdAvailability> of(const FprintdEndpoint& endpoint);

    std::expected<QString, BiometricError::Code> lastAnswer() const;
    // Asks the daemon again; while a round runs, one more follows it.
    // Callable from any thread.
    void refresh();

    explicit FprintdAvailability(FprintdEndpoint endpoint);

private:
    void ask();
    void settle(std::expected<QString, BiometricError::Code> answer);

    const FprintdEndpoint endpoint_;
    mutable std::mutex mutex_;
    std::expected<QString, BiometricError::Code> answer_ =
        std::unexpected(BiometricError::Code::biometryNotAvailable);
    bool asking_ = false;
    bool askAgain_ = false;
};

} // namespace quillmar
