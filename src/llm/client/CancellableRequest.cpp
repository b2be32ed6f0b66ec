#include "llm/client/CancellableRequest.h"

#include "llm/client/DataTask.h"

namespace quillmar {

void URLSessionTaskCanceller::cancel() {
    task_->cancel();
}

} // namespace quillmar
