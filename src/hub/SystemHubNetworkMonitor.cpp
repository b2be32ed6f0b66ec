/*
 * Forwards Qt's network reachability to one handler as a bool. start() ends the previous run,
 * loads a backend if the process has none yet, then subscribes to changes and queues a report of
 * the current state. The subscription and the queued report both use context_ as their receiver,
 * so neither fires once the monitor is destroyed.
 */
#include "hub/SystemHubNetworkMonitor.h"

#include <QNetworkInformation>
#include <QTimer>
#include <optional>

namespace quillmar {

namespace {

std::optional<bool> usable(QNetworkInformation::Reachability reachability) {
    switch (reachability) {
    case QNetworkInformation::Reachability::Unknown:
        return std::nullopt;
    case QNetworkInformation::Reachability::Disconnected:
        return false;
    default:
        return true;
    }
}

} // namespace

SystemHubNetworkMonitor::~SystemHubNetworkMonitor() {
    stop();
}

void SystemHubNetworkMonitor::start(std::function<void(bool)> handler) {
    stop();
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation* information = QNetworkInformation::instance();
    const auto report = [handler](QNetworkInformation::Reachability reachability) {
        if (const std::optional<bool> value = usable(reachability))
            handler(*value);
    };
    connection_ =
        QObject::connect(information, &QNetworkInformation::reachabilityChanged, &context_, report);
    // The current state, reported after start() returns like every later one,
    // unless another start() or a stop() came first.
    const quint64 run = ++run_;
    // stop() can disconnect the signal but not recall this queued call. Both stop() and start()
    // advance run_, so a call queued by an earlier run finds another number and reports nothing.
    QTimer::singleShot(0, &context_, [this, run, report, information] {
        if (run == run_)
            report(information->reachability());
    });
}

void SystemHubNetworkMonitor::stop() {
    QObject::disconnect(connection_);
    ++run_;
}

} // namespace quillmar
