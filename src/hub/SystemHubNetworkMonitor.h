#pragma once

#include "hub/HubNetworkMonitoring.h"

#include <QMetaObject>
#include <QObject>

namespace quillmar {

// The desktop's reachability as QNetworkInformation reports it. Any state but
// "disconnected" counts as usable, since a Hub server may live on the local
// network; an unknown state is not reported. Without a reachability backend
// nothing is ever reported, and the service then treats the network as
// unknown, never as lost.
class SystemHubNetworkMonitor : public HubNetworkMonitoring {
public:
    SystemHubNetworkMonitor() = default;
    ~SystemHubNetworkMonitor() override;

    void start(std::function<void(bool)> handler) override;
    void stop() override;

private:
    QObject context_;
    QMetaObject::Connection connection_;
    quint64 run_ = 0;
};

} // namespace quillmar
