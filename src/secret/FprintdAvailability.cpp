/*
 * Keeps the last known state of the fingerprint reader by asking fprintd over D-Bus in rounds.
 * refresh() starts a round, ask() chains two calls on the application's thread (the default
 * device, then its enrolled fingers), and settle() stores the result. Every path through a round
 * has to end in settle(), because asking_ stays set until then and holds back further rounds. The
 * mutex guards the answer and both flags, so readers may be on other threads.
 */
#include "secret/FprintdAvailability.h"

#include "secret/FprintdBus.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <map>

namespace quillmar {

namespace {

const QString managerPath = QStringLiteral("/net/reactivated/Fprint/Manager");
const QString managerInterface = QStringLiteral("net.reactivated.Fprint.Manager");
const QString noEnrolledPrints = QStringLiteral("net.reactivated.Fprint.Error.NoEnrolledPrints");

// Sends a call and hands its answer to then() on the main thread.
template <typename Then>
void whenAnswered(QDBusConnection bus, const QDBusMessage& message, int timeoutMs, Then then) {
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, timeoutMs),
                                                QCoreApplication::instance());
    // The application as context object makes the handler run on its thread.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, QCoreApplication::instance(),
                     [watcher, then] {
                         // Deferred, because the watcher is still emitting its signal.
                         watcher->deleteLater();
                         then(watcher->reply());
                     });
}

} // namespace

std::shared_ptr<FprintdAvailability> FprintdAvailability::of(const FprintdEndpoint& endpoint) {
    static std::mutex mutex;
    static std::map<std::pair<QString, QString>, std::shared_ptr<FprintdAvailability>> instances;
    const std::lock_guard lock(mutex);
    // Only connection and service form the key, so a later endpoint that differs in its time-out
    // gets the instance with the first one's. The lookup inserts a null pointer for a new key.
    auto& instance = instances[{endpoint.connectionName, endpoint.service}];
    if (!instance) {
        instance = std::make_shared<FprintdAvailability>(endpoint);
    }
    return instance;
}

FprintdAvailability::FprintdAvailability(FprintdEndpoint endpoint)
    : endpoint_(std::move(endpoint)) {}

std::expected<QString, BiometricError::Code> FprintdAvailability::lastAnswer() const {
    const std::lock_guard lock(mutex_);
    return answer_;
}

void FprintdAvailability::refresh() {
    {
        const std::lock_guard lock(mutex_);
        if (asking_) {
            // A flag, not a count: three requests during a round lead to one more round.
            askAgain_ = true;
            return;
        }
        asking_ = true;
    }
    // Without an application object there is no event loop to deliver answers, so the round ends
    // at once.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        settle(std::unexpected(BiometricError::Code::biometryNotAvailable));
        return;
    }
    // The captured pointer keeps the instance alive until ask() has run.
    QMetaObject::invokeMethod(
        application, [self = shared_from_this()] { self->ask(); }, Qt::QueuedConnection);
}

void FprintdAvailability::ask() {
    const QDBusConnection bus = fprintdBus(endpoint_);
    if (!bus.isConnected()) {
        settle(std::unexpected(BiometricError::Code::biometryNotAvailable));
        return;
    }
    const auto self = shared_from_this();
    whenAnswered(
        bus,
        fprintdMethodCall(endpoint_, managerPath, managerInterface,
                          QStringLiteral("GetDefaultDevice")),
        endpoint_.callTimeoutMs, [self, bus](const QDBusMessage& device) {
            // An error reply and a reply without a path both end up as an empty path, meaning no
            // device.
            const QString path = device.type() == QDBusMessage::ReplyMessage
                                     ? device.arguments().value(0).value<QDBusObjectPath>().path()
                                     : QString();
            if (path.isEmpty()) {
                self->settle(std::unexpected(BiometricError::Code::biometryNotAvailable));
                return;
            }
            // fprintd takes the empty user name as the calling user.
            whenAnswered(
                bus,
                fprintdMethodCall(self->endpoint_, path,
                                  QString::fromLatin1(FprintdDeviceInterface),
                                  QStringLiteral("ListEnrolledFingers"), {QString()}),
                self->endpoint_.callTimeoutMs, [self, path](const QDBusMessage& fingers) {
                    if (fingers.type() != QDBusMessage::ReplyMessage) {
                        // This one error means the reader works but has no finger stored; other
                        // errors count as no reader.
                        self->settle(
                            std::unexpected(fingers.errorName() == noEnrolledPrints
                                                ? BiometricError::Code::biometryNotEnrolled
                                                : BiometricError::Code::biometryNotAvailable));
                    } else if (fingers.arguments().value(0).toStringList().isEmpty()) {
                        // A successful reply with an empty list means the same as the error above.
                        self->settle(std::unexpected(BiometricError::Code::biometryNotEnrolled));
                    } else {
                        self->settle(path);
                    }
                });
        });
}

void FprintdAvailability::settle(std::expected<QString, BiometricError::Code> answer) {
    bool again = false;
    {
        const std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
        asking_ = false;
        // Read and cleared under the lock, so a request is neither lost nor served twice.
        again = std::exchange(askAgain_, false);
    }
    if (again) {
        // Called after the lock is released, since refresh() takes the same non-recursive mutex.
        refresh();
    }
}

} // namespace quillmar
