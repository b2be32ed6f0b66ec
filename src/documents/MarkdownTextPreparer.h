#pragma once

#include "editor/PreparedMarkdownText.h"
#include "platform/core/Dispatch.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace quillmar {

// Prepares note texts on the background pool and hands each result back to
// the main thread. Only the latest request counts: starting another one or
// cancelling raises the earlier one's cancellation (its outline parse stops
// early) and moves the generation on, so a late result is dropped on arrival
// without locks. Used on the main thread only; destroying it cancels too.
class MarkdownTextPreparer {
public:
    // Receives the prepared text, or none for a note short enough to be built
    // on the main thread. Runs on the main thread, only for a current request.
    using Completion = std::function<void(std::shared_ptr<PreparedMarkdownText>)>;
    // The work done on the pool; PreparedMarkdownText::prepare unless a test
    // puts work of its own in its place.
    using PrepareFunction = std::function<std::shared_ptr<PreparedMarkdownText>(
        const QString&, const Attributes&, const dispatch::CancellationFlag&)>;

    explicit MarkdownTextPreparer(PrepareFunction prepareFunction = {});
    ~MarkdownTextPreparer();
    MarkdownTextPreparer(const MarkdownTextPreparer&) = delete;
    MarkdownTextPreparer& operator=(const MarkdownTextPreparer&) = delete;

    // Starts preparing text with base attributes computed beforehand on the
    // main thread (they read the settings and the theme), superseding any
    // request still running.
    void prepare(QString text, Attributes attributes, Completion completion);
    // Drops the running request, if any; its completion is never called.
    void cancel();

    // The number of the latest request; a result carrying another is stale.
    std::uint64_t generation() const { return state_->generation; }
    // Whether a request is running whose result has not arrived yet.
    bool isPreparing() const { return state_->preparing; }

private:
    // Read and written on the main thread only. The requests in flight hold it
    // weakly: a result arriving after the preparer is gone finds it expired.
    struct State {
        std::uint64_t generation = 0;
        bool preparing = false;
    };

    PrepareFunction prepareFunction_;
    std::shared_ptr<State> state_;
    dispatch::CancellationFlag cancellation_;
};

} // namespace quillmar
