#pragma once

#include <functional>
#include <memory>
#include <mutex>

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

// A request that the background pool opens. Encoding the body of a long
// request (a long chat as JSON) takes long enough to stall the thread that
// asks for it. A request cancelled before its turn never opens, and its
// callbacks go unused; one cancelled while it opens is cancelled once open.
class BackgroundOpenedRequest final : public CancellableRequest {
public:
    // Opens the request; none when nothing was started.
    using Opener = std::function<std::shared_ptr<CancellableRequest>()>;

    static std::shared_ptr<CancellableRequest> open(Opener opener);
    // For a request that must be opened on the main thread (an agent
    // session): the background pool prepares what it needs (a long prompt)
    // and hands the main thread the opener; a cancel before either turn
    // opens nothing.
    static std::shared_ptr<CancellableRequest> openOnMainThread(std::function<Opener()> prepare);
    void cancel() override;

private:
    bool isCancelled();
    void setOpened(std::shared_ptr<CancellableRequest> opened);

    std::mutex mutex_;
    std::shared_ptr<CancellableRequest> opened_;
    bool cancelled_ = false;
};

} // namespace quillmar
