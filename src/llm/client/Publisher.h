#pragma once

#include "llm/client/ClientError.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quillmar {

// A minimal publisher facility: a publisher hands each subscriber values in
// order and then one end (finished, or failed with an error); a subscriber
// may cancel its subscription at any time and hears nothing more after it.
// Subscribers ask for every value (no demand accounting).

class Subscription {
public:
    virtual ~Subscription() = default;
    // Safe from any thread, any number of times.
    virtual void cancel() = 0;
};

template <class T> struct Subscriber {
    std::function<void(T)> receiveValue;
    std::function<void(std::optional<ClientError>)> receiveCompletion;
};

// What one subscription delivers: values until the end, the end once, and
// nothing after the end or a cancel.
template <class T> class Delivery {
public:
    explicit Delivery(Subscriber<T> subscriber)
        : subscriber_(std::move(subscriber)) {}

    void value(T value) {
        if (!closed_ && subscriber_.receiveValue)
            subscriber_.receiveValue(std::move(value));
    }
    void complete(std::optional<ClientError> error) {
        if (!closed_.exchange(true) && subscriber_.receiveCompletion)
            subscriber_.receiveCompletion(std::move(error));
    }
    // Whether the subscription was still open.
    bool close() { return !closed_.exchange(true); }
    bool isClosed() const { return closed_; }

private:
    Subscriber<T> subscriber_;
    std::atomic<bool> closed_ = false;
};

template <class T> class Publisher {
public:
    using Output = T;
    using Subscribe = std::function<std::shared_ptr<Subscription>(Subscriber<T>)>;

    explicit Publisher(Subscribe subscribe)
        : subscribe_(std::move(subscribe)) {}

    std::shared_ptr<Subscription>
    subscribe(std::function<void(T)> receiveValue,
              std::function<void(std::optional<ClientError>)> receiveCompletion = {}) const {
        return subscribe_(Subscriber<T>{std::move(receiveValue), std::move(receiveCompletion)});
    }

    // Fails every subscriber with `error` as it subscribes.
    static Publisher fail(ClientError error) {
        return Publisher([error](Subscriber<T> subscriber) -> std::shared_ptr<Subscription> {
            Delivery<T>(std::move(subscriber)).complete(error);
            return std::make_shared<NoSubscription>();
        });
    }

    // Passes everything through and calls `onCancel` once for each
    // subscription that its subscriber cancels before the end.
    Publisher handleCancel(std::function<void()> onCancel) const {
        return Publisher([upstream = subscribe_, onCancel](Subscriber<T> subscriber) {
            auto cancelled = std::make_shared<std::atomic<bool>>(false);
            auto ended = std::make_shared<std::atomic<bool>>(false);
            auto completion = std::move(subscriber.receiveCompletion);
            subscriber.receiveCompletion = [ended, completion](std::optional<ClientError> error) {
                ended->store(true);
                if (completion)
                    completion(std::move(error));
            };
            return std::shared_ptr<Subscription>(std::make_shared<CancelHandler>(
                upstream(std::move(subscriber)), [cancelled, ended, onCancel] {
                    if (!ended->load() && !cancelled->exchange(true))
                        onCancel();
                }));
        });
    }

private:
    struct NoSubscription final : Subscription {
        void cancel() override {}
    };
    struct CancelHandler final : Subscription {
        CancelHandler(std::shared_ptr<Subscription> upstream, std::function<void()> onCancel)
            : upstream(std::move(upstream))
            , onCancel(std::move(onCancel)) {}
        void cancel() override {
            upstream->cancel();
            onCancel();
        }
        std::shared_ptr<Subscription> upstream;
        std::function<void()> onCancel;
    };

    Subscribe subscribe_;
};

// A publisher into which values and one end are sent. A value goes to the
// subscribers attached at that moment and is then forgotten; the end goes to
// them and to every later subscriber; sends after the end are ignored.
template <class T>
class PassthroughSubject : public std::enable_shared_from_this<PassthroughSubject<T>> {
public:
    static std::shared_ptr<PassthroughSubject> make() {
        return std::shared_ptr<PassthroughSubject>(new PassthroughSubject);
    }

    void send(const T& value) {
        for (const auto& delivery : attached())
            delivery->value(value);
    }

    void finish(std::optional<ClientError> error = std::nullopt) {
        std::vector<std::shared_ptr<Delivery<T>>> deliveries;
        {
            std::lock_guard lock(mutex_);
            if (end_)
                return;
            end_ = std::move(error);
            deliveries.swap(deliveries_);
        }
        for (const auto& delivery : deliveries)
            delivery->complete(*end_);
    }

    // Subscribers hold the subject.
    Publisher<T> publisher() {
        return Publisher<T>([self = this->shared_from_this()](Subscriber<T> subscriber) {
            return self->attach(std::move(subscriber));
        });
    }

private:
    PassthroughSubject() = default;

    struct Attachment final : Subscription {
        Attachment(std::weak_ptr<PassthroughSubject> subject, std::shared_ptr<Delivery<T>> delivery)
            : subject(std::move(subject))
            , delivery(std::move(delivery)) {}
        void cancel() override {
            delivery->close();
            if (const auto owner = subject.lock())
                owner->detach(delivery.get());
        }
        std::weak_ptr<PassthroughSubject> subject;
        std::shared_ptr<Delivery<T>> delivery;
    };

    std::shared_ptr<Subscription> attach(Subscriber<T> subscriber) {
        auto delivery = std::make_shared<Delivery<T>>(std::move(subscriber));
        std::optional<std::optional<ClientError>> end;
        {
            std::lock_guard lock(mutex_);
            if (end_)
                end = end_;
            else
                deliveries_.push_back(delivery);
        }
        if (end)
            delivery->complete(*end);
        return std::make_shared<Attachment>(this->weak_from_this(), delivery);
    }

    void detach(const Delivery<T>* delivery) {
        std::lock_guard lock(mutex_);
        std::erase_if(deliveries_,
                      [delivery](const auto& entry) { return entry.get() == delivery; });
    }

    std::vector<std::shared_ptr<Delivery<T>>> attached() {
        std::lock_guard lock(mutex_);
        return deliveries_;
    }

    std::mutex mutex_;
    std::vector<std::shared_ptr<Delivery<T>>> deliveries_;
    std::optional<std::optional<ClientError>> end_;
};

} // namespace quillmar
