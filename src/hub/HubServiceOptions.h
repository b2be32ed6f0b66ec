#pragma once

#include "hub/HubNetworkMonitoring.h"
#include "hub/HubNotificationAccess.h"
#include "hub/HubSleepMonitoring.h"

#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

namespace quillmar {

// The Hub service's clocks. Production uses the defaults; tests shorten them
// so that back-offs and watchdogs take milliseconds.
struct HubServiceTimings {
    using ms = std::chrono::milliseconds;
    ms refreshInterval{60000};
    // Events within this delay are absorbed into one reload of the newest page.
    ms changeRefreshDelay{500};
    ms firstReconnectDelay{1000};
    ms maximumReconnectDelay{60000};
    // Uniform random extra delay of each reconnect, 0 to this, so that many
    // clients do not reconnect in step.
    ms reconnectJitter{500};
    // A stream silent for longer is replaced at the next refresh tick.
    ms staleStreamThreshold{90000};
    ms firstRegistrationRetryDelay{1000};
    ms maximumRegistrationRetryDelay{60000};
    // Idle time-outs of the page, category and token requests, and of the stream.
    ms requestTimeout{60000};
    ms streamTimeout{90000};
    // Longest life of one stream connection; the ordinary reconnect follows.
    ms maximumStreamDuration{86400000};
};

// What a Hub service is made with. Empty members take the system's own: the
// desktop's reachability, freedesktop notifications, logind's sleep and wake
// and the application's active state.
struct HubServiceOptions {
    QUrl baseURL;
    HubServiceTimings timings;
    std::unique_ptr<HubNotificationAccess> notifications;
    std::unique_ptr<HubNetworkMonitoring> network;
    std::unique_ptr<HubSleepMonitoring> sleep;
    std::function<bool()> applicationIsActive;
    // Keep the event stream open while the application is inactive.
    bool keepsStreamInBackground = true;
};

} // namespace quillmar
