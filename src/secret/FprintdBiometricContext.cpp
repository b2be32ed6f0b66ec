#include "secret/FprintdBiometricContext.h"

#include "secret/FprintdAvailability.h"
#include "secret/FprintdBus.h"

#include <QDBusAbstractInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace quillmar {

namespace {

// fprintd takes the empty user name as the calling user.
const QString currentUser;

// The device's interface with its one signal declared, so that Qt subscribes
// to the bus signal when it is connected.
class FprintDeviceProxy : public QDBusAbstractInterface {
    Q_OBJECT
public:
    FprintDeviceProxy(const QString& service, const QString& path, const QDBusConnection& bus)
        : QDBusAbstractInterface(service, path, FprintdDeviceInterface, bus, nullptr) {}

Q_SIGNALS:
    // result is "verify-match", "verify-no-match", a retry hint ("verify-retry-scan",
    // ...), "verify-disconnected" or "verify-unknown-error"; done ends the scan.
    void VerifyStatus(const QString& result, bool done);
};

std::optional<BiometricError> errorOfVerifyResult(const QString& result) {
    if (result == u"verify-match") {
        return std::nullopt;
    }
    if (result == u"verify-no-match") {
        return BiometricError::Code::authenticationFailed;
    }
    return BiometricError::Code::biometryNotAvailable;
}

} // namespace

struct FprintdBiometricContext::Private {
    explicit Private(FprintdEndpoint endpoint)
        : endpoint(std::move(endpoint))
        , bus(fprintdBus(this->endpoint))
        , availability(FprintdAvailability::of(this->endpoint)) {}

    QDBusMessage deviceCall(const QString& method, const QVariantList& arguments = {}) const {
        return fprintdMethodCall(endpoint, devicePath, QString::fromLatin1(FprintdDeviceInterface),
                                 method, arguments);
    }

    void callAndForget(const QString& method, const QVariantList& arguments = {}) {
        bus.asyncCall(deviceCall(method, arguments));
    }

    // Ends the running evaluation once: stops the scan, releases the device
    // and answers.
    void finish(bool success, std::optional<BiometricError> error) {
        if (!reply) {
            return;
        }
        if (claimed) {
            if (verifying) {
                callAndForget(QStringLiteral("VerifyStop"));
            }
            callAndForget(QStringLiteral("Release"));
        }
        claimed = verifying = false;
        device.reset();
        const Reply answer = std::exchange(reply, nullptr);
        answer(success, error);
    }

    void startVerifying() {
        device = std::make_unique<FprintDeviceProxy>(endpoint.service, devicePath, bus);
        QObject::connect(device.get(), &FprintDeviceProxy::VerifyStatus, &receiver,
                         [this](const QString& result, bool done) {
                             // The scan's end may be taken in before the
                             // answer to VerifyStart, which it follows.
                             if (done && reply) {
                                 verifying = true;
                                 const auto error = errorOfVerifyResult(result);
                                 finish(!error, error);
                             }
                         });
        whenAnswered(deviceCall(QStringLiteral("VerifyStart"), {QStringLiteral("any")}),
                     [this] { verifying = true; });
    }

    // Sends a call and runs then() when it succeeds; a failure ends the
    // evaluation. Answers arriving after the evaluation ended are dropped.
    template <typename Then> void whenAnswered(const QDBusMessage& message, Then then) {
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), &receiver);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &receiver,
                         [this, watcher, then] {
                             watcher->deleteLater();
                             if (!reply) {
                                 return;
                             }
                             if (watcher->isError()) {
                                 finish(false, BiometricError::Code::biometryNotAvailable);
                             } else {
                                 then();
                             }
                         });
    }

    FprintdEndpoint endpoint;
    QDBusConnection bus;
    std::shared_ptr<FprintdAvailability> availability;
    QString devicePath;
    Reply reply;
    bool claimed = false;
    bool verifying = false;
    bool invalidated = false;
    std::unique_ptr<FprintDeviceProxy> device;
    // Owns the connections and pending calls; destroyed first, so no answer
    // reaches a context that is going away.
    QObject receiver;
};

FprintdBiometricContext::FprintdBiometricContext(FprintdEndpoint endpoint)
    : d(std::make_unique<Private>(std::move(endpoint))) {}

FprintdBiometricContext::~FprintdBiometricContext() {
    // Leave the device free for the next reader without answering anyone.
    if (d->claimed) {
        if (d->verifying) {
            d->callAndForget(QStringLiteral("VerifyStop"));
        }
        d->callAndForget(QStringLiteral("Release"));
    }
}

BiometricContextFactory FprintdBiometricContext::factory(FprintdEndpoint endpoint) {
    // Ask at once, so the answer is in when the first check comes.
    FprintdAvailability::of(endpoint)->refresh();
    return [endpoint] { return std::make_unique<FprintdBiometricContext>(endpoint); };
}

std::expected<void, BiometricError> FprintdBiometricContext::canEvaluate() {
    if (d->invalidated) {
        return std::unexpected(BiometricError::Code::invalidContext);
    }
    // The daemon's last answer, never a wait on the bus; asking again keeps
    // it current for the next check.
    const auto answer = d->availability->lastAnswer();
    d->availability->refresh();
    if (!answer) {
        return std::unexpected(answer.error());
    }
    d->devicePath = *answer;
    return {};
}

void FprintdBiometricContext::evaluate(const QString&, Reply reply) {
    if (d->reply) {
        reply(false, BiometricError::Code::invalidContext);
        return;
    }
    if (d->invalidated || d->devicePath.isEmpty()) {
        reply(false, d->invalidated ? BiometricError::Code::invalidContext
                                    : BiometricError::Code::biometryNotAvailable);
        return;
    }
    d->reply = std::move(reply);
    d->whenAnswered(d->deviceCall(QStringLiteral("Claim"), {currentUser}), [this] {
        d->claimed = true;
        d->startVerifying();
    });
}

void FprintdBiometricContext::invalidate() {
    d->invalidated = true;
    d->finish(false, BiometricError::Code::appCancel);
}

} // namespace quillmar

#include "FprintdBiometricContext.moc"
