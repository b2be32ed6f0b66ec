/*
 * Gives the queue a deleter that moves its destruction to a background task when the last
 * reference goes.
 */
#include "agents/SessionQueue.h"

namespace quillmar {

std::shared_ptr<dispatch::SerialQueue> makeSessionQueue(const QString& label) {
    return {new dispatch::SerialQueue(label), [](dispatch::SerialQueue* queue) {
                dispatch::runInBackground([queue] { delete queue; });
            }};
}

} // namespace quillmar
