#pragma once

#include <QString>
#include <functional>

class QObject;

namespace quillmar {

// The client's one thread, with its own event loop: the network transfers of
// every client run on it, and it is the shared serial queue on which streams
// deliver everything after their start. Work runs one item at a time, in the
// order submitted, never on the main thread. Created on first use; stopped
// when the application object goes away.
class ClientQueue {
public:
    static ClientQueue& shared();

    // Queues work; returns at once.
    void dispatch(std::function<void()> work);
    // Whether the calling code runs on the queue.
    bool isCurrent() const;
    // An object living on the queue's thread, as the parent or context of
    // objects that must live there.
    QObject* context() const;

    static QString label() { return QStringLiteral("com.corvantis.Quillmar.llm-client"); }

private:
    ClientQueue();
    ~ClientQueue() = default;
    struct Thread;
    Thread* thread_;
};

// Runs closures later, one after the other, in submission order.
class ExecutionSerializer {
public:
    virtual ~ExecutionSerializer() = default;
    virtual void dispatch(std::function<void()> work) const = 0;
};

// The serializer over the client's shared queue.
class ClientQueueExecutionSerializer final : public ExecutionSerializer {
public:
    void dispatch(std::function<void()> work) const override {
        ClientQueue::shared().dispatch(std::move(work));
    }
};

} // namespace quillmar
