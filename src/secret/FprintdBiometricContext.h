#pragma once

#include "secret/BiometricContext.h"

#include <QString>
#include <memory>

namespace quillmar {

// Where the fingerprint daemon is reached: a named Qt D-Bus connection (empty
// for the system bus, where fprintd lives) and its service name. Tests point
// it at a fake service on their private session bus.
struct FprintdEndpoint {
    QString connectionName;
    QString service = QStringLiteral("net.reactivated.Fprint");
    // Bound of the blocking availability calls, so that a hung daemon
    // cannot freeze the caller for long.
    int callTimeoutMs = 2000;
};

// Biometric authentication through fprintd: available when the daemon has a
// default device with at least one enrolled finger of the current user;
// otherwise unavailable, as on a machine without a fingerprint reader. An
// evaluation claims the device, verifies any enrolled finger, and releases it.
class FprintdBiometricContext final : public BiometricContext {
public:
    explicit FprintdBiometricContext(FprintdEndpoint endpoint = {});
    ~FprintdBiometricContext() override;

    static BiometricContextFactory factory(FprintdEndpoint endpoint = {});

    std::expected<void, BiometricError> canEvaluate() override;
    void evaluate(const QString& reason, Reply reply) override;
    void invalidate() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quillmar
