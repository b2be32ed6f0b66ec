#include "llm/client/ClientQueue.h"

#include <QCoreApplication>
#include <QThread>

namespace quillmar {

struct ClientQueue::Thread {
    QThread thread;
    QObject* context = nullptr;
};

namespace {

ClientQueue* sharedQueue = nullptr;

} // namespace

ClientQueue::ClientQueue()
    : thread_(new Thread) {
    thread_->thread.setObjectName(label());
    thread_->context = new QObject;
    thread_->context->moveToThread(&thread_->thread);
    // Objects living on the thread (the network manager, open transfers) go
    // with its context, on the thread itself, after its loop has ended.
    QObject::connect(
        &thread_->thread, &QThread::finished, thread_->context,
        [context = thread_->context] { delete context; }, Qt::DirectConnection);
    thread_->thread.start();
}

ClientQueue& ClientQueue::shared() {
    // Never destroyed: dispatches may come from any thread until the end.
    static ClientQueue* queue = [] {
        sharedQueue = new ClientQueue;
        qAddPostRoutine([] {
            sharedQueue->thread_->thread.quit();
            sharedQueue->thread_->thread.wait();
        });
        return sharedQueue;
    }();
    return *queue;
}

void ClientQueue::dispatch(std::function<void()> work) {
    QMetaObject::invokeMethod(thread_->context, std::move(work), Qt::QueuedConnection);
}

bool ClientQueue::isCurrent() const {
    return QThread::currentThread() == &thread_->thread;
}

QObject* ClientQueue::context() const {
    return thread_->context;
}

} // namespace quillmar
