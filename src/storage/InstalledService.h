#pragma once

#include <atomic>
#include <memory>

namespace quillmar {

// The one process-wide implementation of an interface that the note library
// calls but a higher library provides (secret content, chat documents, the
// assistant history). The application installs each at start-up; tests install
// fakes. Until something is installed, get() gives nullptr and the callers say
// what they do then. Thread safe.
template <typename Interface> class InstalledService {
public:
    InstalledService() = delete;

    static void install(std::shared_ptr<Interface> service) { slot().store(std::move(service)); }
    static std::shared_ptr<Interface> get() { return slot().load(); }

private:
    static std::atomic<std::shared_ptr<Interface>>& slot() {
        static std::atomic<std::shared_ptr<Interface>> service;
        return service;
    }
};

} // namespace quillmar
