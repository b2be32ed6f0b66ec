/*
 * Gives the owner of a request a handle to cancel it by before another thread has opened it. The
 * opening side hands in the real request through setOpened(), and the owner calls cancel(). Both
 * go through one mutex, so whichever comes second sees what the first left and stops the request.
 */
#include "llm/client/CancellableRequest.h"

#include "llm/client/DataTask.h"
#include "platform/core/Dispatch.h"

namespace quillmar {

void URLSessionTaskCanceller::cancel() {
    task_->cancel();
}

std::shared_ptr<CancellableRequest> BackgroundOpenedRequest::open(Opener opener) {
    auto request = std::make_shared<BackgroundOpenedRequest>();
    dispatch::runInBackground([request, opener = std::move(opener)] {
        if (!request->isCancelled())
            request->setOpened(opener());
    });
    return request;
}

std::shared_ptr<CancellableRequest>
BackgroundOpenedRequest::openOnMainThread(std::function<Opener()> prepare) {
    auto request = std::make_shared<BackgroundOpenedRequest>();
    dispatch::runInBackground([request, prepare = std::move(prepare)] {
        if (request->isCancelled())
            return;
        // prepare() runs here, in the capture and on the background thread; only the opener it
        // returns crosses to the main thread.
        dispatch::runOnMainThread([request, opener = prepare()] {
            if (!request->isCancelled())
                request->setOpened(opener());
        });
    });
    return request;
}

bool BackgroundOpenedRequest::isCancelled() {
    const std::lock_guard lock(mutex_);
    return cancelled_;
}

void BackgroundOpenedRequest::setOpened(std::shared_ptr<CancellableRequest> opened) {
    bool cancelled = false;
    {
        const std::lock_guard lock(mutex_);
        opened_ = opened;
        cancelled = cancelled_;
    }
    // Called outside the lock, so the inner cancel() never runs with mutex_ held.
    if (cancelled && opened)
        opened->cancel();
}

void BackgroundOpenedRequest::cancel() {
    std::shared_ptr<CancellableRequest> opened;
    {
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
        opened = opened_;
    }
    if (opened)
        opened->cancel();
}

} // namespace quillmar
