#pragma once

#include "llm/client/CancellableRequest.h"
#include "llm/client/ClientError.h"

#include <QFuture>
#include <QPromise>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace quillmar {

// A stream of results that a producer hands over from any thread and one
// consumer reads in order. Buffering is unbounded: nothing handed over is
// dropped, however late or slowly the consumer reads. The stream ends once,
// either finished by the producer (normally or with an error, read after the
// elements before it) or cancelled by the consumer (cancel(), or dropping the
// stream before its end). A termination handler hears which, exactly once.
template <class T> class ResultStream {
public:
    enum class Termination { Finished, Cancelled };
    // One read: the next element, no value at the end, or the error that
    // ended the stream.
    using Read = ClientResult<std::optional<T>>;

    // The producer's side; copies share the stream. Hand-overs after the end
    // are ignored.
    class Continuation {
    public:
        // A value becomes the next element; an error ends the stream with it.
        void yield(ClientResult<T> result) const {
            if (result)
                state_->push(std::move(*result));
            else
                state_->close(std::move(result.error()));
        }
        void finish(std::optional<ClientError> error = std::nullopt) const {
            state_->close(std::move(error));
        }

    private:
        friend class ResultStream;
        explicit Continuation(std::shared_ptr<typename ResultStream::State> state)
            : state_(std::move(state)) {}
        std::shared_ptr<typename ResultStream::State> state_;
    };

    // Makes a stream and runs `start` at once with its producer side.
    explicit ResultStream(const std::function<void(const Continuation&)>& start)
        : state_(std::make_shared<State>()) {
        start(Continuation(state_));
    }
    ResultStream(ResultStream&&) noexcept = default;
    ResultStream& operator=(ResultStream&&) noexcept = default;
    ResultStream(const ResultStream&) = delete;
    ResultStream& operator=(const ResultStream&) = delete;
    // A consumer that gives up the stream before its end cancels it.
    ~ResultStream() {
        if (state_)
            state_->cancel();
    }

    // Registers the termination handler. A stream that has already ended
    // does not call it: the work it would stop has ended too.
    void onTermination(std::function<void(Termination)> handler) {
        std::lock_guard lock(state_->mutex);
        if (!state_->terminated)
            state_->onTermination = std::move(handler);
    }

    // The next read; ready at once when an element or the end is buffered.
    // One read at a time: a read asked for while another waits fails that
    // waiting one's future with cancellation.
    QFuture<Read> next() { return state_->next(); }

    // Stops reading; the stream ends as cancelled unless it has ended.
    void cancel() { state_->cancel(); }

private:
    struct State {
        std::mutex mutex;
        std::deque<T> buffer;
        // Set when the producer ended the stream: with no error or with one.
        std::optional<std::optional<ClientError>> ending;
        bool terminated = false;
        bool endRead = false;
        std::function<void(Termination)> onTermination;
        std::shared_ptr<QPromise<Read>> waiting;

        void push(T value) {
            std::unique_lock lock(mutex);
            if (terminated)
                return;
            if (const auto reader = std::exchange(waiting, nullptr)) {
                lock.unlock();
                fulfil(*reader, Read(std::optional<T>(std::move(value))));
                return;
            }
            buffer.push_back(std::move(value));
        }

        void close(std::optional<ClientError> error) {
            std::unique_lock lock(mutex);
            if (terminated)
                return;
            terminated = true;
            ending = std::move(error);
            auto handler = std::move(onTermination);
            const auto reader = std::exchange(waiting, nullptr);
            std::optional<Read> read;
            if (reader)
                read = takeEnd();
            lock.unlock();
            if (reader)
                fulfil(*reader, std::move(*read));
            if (handler)
                handler(Termination::Finished);
        }

        void cancel() {
            std::unique_lock lock(mutex);
            buffer.clear();
            if (terminated)
                return;
            terminated = true;
            auto handler = std::move(onTermination);
            const auto reader = std::exchange(waiting, nullptr);
            lock.unlock();
            if (reader) {
                reader->future().cancel();
                reader->finish();
            }
            if (handler)
                handler(Termination::Cancelled);
        }

        QFuture<Read> next() {
            auto promise = std::make_shared<QPromise<Read>>();
            promise->start();
            QFuture<Read> future = promise->future();
            std::unique_lock lock(mutex);
            if (!buffer.empty()) {
                Read read(std::optional<T>(std::move(buffer.front())));
                buffer.pop_front();
                lock.unlock();
                fulfil(*promise, std::move(read));
            } else if (ending) {
                Read read = takeEnd();
                lock.unlock();
                fulfil(*promise, std::move(read));
            } else if (terminated) {
                lock.unlock();
                future.cancel();
                promise->finish();
            } else {
                const auto previous = std::exchange(waiting, promise);
                lock.unlock();
                if (previous) {
                    previous->future().cancel();
                    previous->finish();
                }
            }
            return future;
        }

        // The end as read: the error once, then the plain end.
        Read takeEnd() {
            if (*ending && !endRead) {
                endRead = true;
                return std::unexpected(**ending);
            }
            return Read(std::optional<T>());
        }

        static void fulfil(QPromise<Read>& promise, Read read) {
            promise.addResult(std::move(read));
            promise.finish();
        }
    };

    std::shared_ptr<State> state_;
};

// A result stream over a callback streaming operation: `start` is called at
// once with the two callbacks and returns the request it started; only then
// is the termination handler registered, which cancels that request exactly
// once when the consumer stops before the end, and never when the stream
// ends by itself.
template <class T, class Start> ResultStream<T> streamOf(Start start) {
    std::shared_ptr<CancellableRequest> request;
    ResultStream<T> stream([&](const typename ResultStream<T>::Continuation& continuation) {
        request =
            start([continuation](ClientResult<T> result) { continuation.yield(std::move(result)); },
                  [continuation](std::optional<ClientError> error) {
                      continuation.finish(std::move(error));
                  });
    });
    stream.onTermination([request](typename ResultStream<T>::Termination reason) {
        if (reason == ResultStream<T>::Termination::Cancelled && request)
            request->cancel();
    });
    return stream;
}

} // namespace quillmar
