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
    // Bound of each availability call, so that a hung daemon cannot keep
    // the answer out for long.
    int callTimeoutMs = 2000;
};

// Biometric authentication through fprintd: available when the daemon has a
// default device with at least one enrolled finger of the current user;
// otherwise unavailable, as on a machine without a fingerprint reader.
// canEvaluate() never waits on the daemon: it gives the last answer of
// FprintdAvailability and asks again for the next check. An evaluation claims
// the device, verifies any enrolled finger, and releases it.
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
