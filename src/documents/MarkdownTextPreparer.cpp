/*
 * Runs one text preparation at a time in the background and delivers its result on the main
 * thread. prepare() first cancels the previous request, then gives the work its own copies of the
 * generation and the cancellation flag. The flag ends work early, while the generation decides on
 * arrival whether a result still counts.
 */
#include "documents/MarkdownTextPreparer.h"

namespace quillmar {

MarkdownTextPreparer::MarkdownTextPreparer(PrepareFunction prepareFunction)
    : prepareFunction_(prepareFunction ? std::move(prepareFunction)
                                       : PrepareFunction(&PreparedMarkdownText::prepare))
    , state_(std::make_shared<State>()) {}

MarkdownTextPreparer::~MarkdownTextPreparer() {
    cancel();
}

void MarkdownTextPreparer::prepare(QString text, Attributes attributes, Completion completion) {
    cancel();
    state_->preparing = true;
    // Read after cancel() has moved it on: the first request of a new preparer carries 1.
    const std::uint64_t generation = state_->generation;
    const std::weak_ptr<State> weakState = state_;
    const dispatch::CancellationFlag cancellation = cancellation_;
    // The text and the attributes are copied into the work; the preparer's
    // state is touched on the main thread only.
    dispatch::runInBackground([text = std::move(text), attributes = std::move(attributes),
                               completion = std::move(completion), generation, weakState,
                               cancellation, prepare = prepareFunction_]() mutable {
        if (cancellation.isCancelled())
            return;
        auto prepared = prepare(text, attributes, cancellation);
        dispatch::runOnMainThread([prepared = std::move(prepared),
                                   completion = std::move(completion), generation,
                                   weakState]() mutable {
            const std::shared_ptr<State> state = weakState.lock();
            if (!state || state->generation != generation)
                return;
            // Cleared before the completion runs, so a completion that starts another request
            // leaves isPreparing() true.
            state->preparing = false;
            completion(std::move(prepared));
        });
    });
}

void MarkdownTextPreparer::cancel() {
    cancellation_.cancel();
    // Later work needs a fresh flag, or it would start out cancelled.
    cancellation_ = dispatch::CancellationFlag();
    ++state_->generation;
    state_->preparing = false;
}

} // namespace quillmar
