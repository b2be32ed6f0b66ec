/*
 * Fills a thread pool with tasks that block on a shared semaphore until open() releases one permit
 * for each.
 */
#include "support/BackgroundPoolGate.h"

#include <QSemaphore>
#include <QThreadPool>

namespace quillmar::test {

BackgroundPoolGate::BackgroundPoolGate()
    : BackgroundPoolGate(*QThreadPool::globalInstance()) {}

BackgroundPoolGate::BackgroundPoolGate(QThreadPool& pool)
    : gate_(std::make_shared<QSemaphore>()) {
    threads_ = pool.maxThreadCount();
    QSemaphore held;
    for (int thread = 0; thread < threads_; ++thread) {
        // Each task shares ownership of the semaphore, because it may still be inside acquire()
        // when the gate object is destroyed.
        pool.start([gate = gate_, &held] {
            held.release();
            gate->acquire();
        });
    }
    held.acquire(threads_);
}

BackgroundPoolGate::~BackgroundPoolGate() {
    open();
}

void BackgroundPoolGate::open() {
    if (open_)
        return;
    open_ = true;
    gate_->release(threads_);
}

} // namespace quillmar::test
