#pragma once

#include "hub/HubSleepMonitoring.h"

#include <QDBusConnection>
#include <QObject>

namespace quillmar {

// Sleep and wake as systemd-logind announces them: its PrepareForSleep signal
// (true before sleeping, false after waking) on the system bus. Only signals
// from the owner of the name "org.freedesktop.login1" count, which on the
// system bus only logind may own. Without a bus nothing is reported.
class Login1SleepMonitor : public QObject, public HubSleepMonitoring {
    Q_OBJECT

public:
    // The bus to listen on; tests pass a private one.
    explicit Login1SleepMonitor(QDBusConnection bus = QDBusConnection::systemBus());
    ~Login1SleepMonitor() override;

    void start(std::function<void()> willSleep, std::function<void()> didWake) override;
    void stop() override;

private slots:
    void prepareForSleep(bool sleeping);

private:
    QDBusConnection bus_;
    bool connected_ = false;
    std::function<void()> willSleep_;
    std::function<void()> didWake_;
};

} // namespace quillmar
