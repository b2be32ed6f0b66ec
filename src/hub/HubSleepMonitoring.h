#pragma once

#include <functional>

namespace quillmar {

// Where the Hub service learns that the machine is about to sleep or has
// woken. start() replaces any earlier handlers; stop() ends the reports.
// Handlers run on the main thread.
class HubSleepMonitoring {
public:
    virtual ~HubSleepMonitoring() = default;
    virtual void start(std::function<void()> willSleep, std::function<void()> didWake) = 0;
    virtual void stop() = 0;
};

} // namespace quillmar
