#pragma once

#include <memory>

class QSemaphore;
class QThreadPool;

namespace quillmar::test {

// Keeps every thread of a pool (the global one unless another is named) busy
// until it is opened (or destroyed), so work queued meanwhile waits in the
// pool's queue. A test
// holds the "still running" state of background work with it rather than
// catching that state by luck. The constructor returns once every thread is
// held, after the work that was running has finished.
class BackgroundPoolGate {
public:
    BackgroundPoolGate();
    explicit BackgroundPoolGate(QThreadPool& pool);
    ~BackgroundPoolGate();
    BackgroundPoolGate(const BackgroundPoolGate&) = delete;
    BackgroundPoolGate& operator=(const BackgroundPoolGate&) = delete;

    void open();

private:
    std::shared_ptr<QSemaphore> gate_;
    int threads_ = 0;
    bool open_ = false;
};

} // namespace quillmar::test
