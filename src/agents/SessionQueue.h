#pragma once

#include "platform/core/Dispatch.h"

#include <QString>
#include <memory>

namespace quillmar {

// A serial queue for one agent session, shared by the session and the tasks
// it queues. A session may end inside one of its own tasks, and a queue that
// waited for its tasks there would wait for itself; so the last owner hands
// the queue to a background thread to be torn down.
std::shared_ptr<dispatch::SerialQueue> makeSessionQueue(const QString& label);

} // namespace quillmar
