#pragma once

#include <functional>

namespace quillmar {

// Where the Hub service learns whether the network can be used. start()
// replaces any earlier run; the handler receives true when the network path is
// usable, first for the state at start and then for every change, on the main
// thread. stop() ends the reports; no handler call follows it.
class HubNetworkMonitoring {
public:
    virtual ~HubNetworkMonitoring() = default;
    virtual void start(std::function<void(bool)> handler) = 0;
    virtual void stop() = 0;
};

} // namespace quillmar
