/*
 * Listens on D-Bus for the login manager's sleep signal and forwards it to two handlers. start()
 * stores the handlers and subscribes, prepareForSleep() picks one by the signal's argument, and
 * stop() or destruction ends the subscription.
 */
#include "hub/Login1SleepMonitor.h"

namespace quillmar {

namespace {

const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1ManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString login1ManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString prepareForSleepSignal = QStringLiteral("PrepareForSleep");
// QtDBus binds bus signals to slots by their signature only.
constexpr const char* slotSignature = "1prepareForSleep(bool)";

} // namespace

Login1SleepMonitor::Login1SleepMonitor(QDBusConnection bus)
    : bus_(std::move(bus)) {}

Login1SleepMonitor::~Login1SleepMonitor() {
    stop();
}

void Login1SleepMonitor::start(std::function<void()> willSleep, std::function<void()> didWake) {
    willSleep_ = std::move(willSleep);
    didWake_ = std::move(didWake);
    // A repeated start() replaces the handlers without subscribing twice. If the bus is
    // unavailable or connecting fails, connected_ stays false and a later start() tries again.
    if (!connected_ && bus_.isConnected())
        connected_ = bus_.connect(login1Service, login1ManagerPath, login1ManagerInterface,
                                  prepareForSleepSignal, this, slotSignature);
}

void Login1SleepMonitor::stop() {
    if (connected_)
        bus_.disconnect(login1Service, login1ManagerPath, login1ManagerInterface,
                        prepareForSleepSignal, this, slotSignature);
    connected_ = false;
    willSleep_ = nullptr;
    didWake_ = nullptr;
}

// The signal carries true before sleep and false after waking.
void Login1SleepMonitor::prepareForSleep(bool sleeping) {
    const auto& handler = sleeping ? willSleep_ : didWake_;
    if (handler)
        handler();
}

} // namespace quillmar
