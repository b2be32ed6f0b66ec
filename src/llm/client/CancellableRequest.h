#pragma once

#include <memory>

namespace quillmar {

class DataTask;

// Work in flight that its owner may stop. cancel() returns at once and is
// safe from any thread at any time, also after the work has ended (it then
// does nothing). Dropping a handle does not stop the work.
class CancellableRequest {
public:
    virtual ~CancellableRequest() = default;
    virtual void cancel() = 0;
};

// Returned when nothing was started.
class NoOpCancellableRequest final : public CancellableRequest {
public:
    void cancel() override {}
};

// Stops one transfer, plain or streamed.
class URLSessionTaskCanceller final : public CancellableRequest {
public:
    explicit URLSessionTaskCanceller(std::shared_ptr<DataTask> task)
        : task_(std::move(task)) {}
    void cancel() override;

private:
    std::shared_ptr<DataTask> task_;
};

} // namespace quillmar
