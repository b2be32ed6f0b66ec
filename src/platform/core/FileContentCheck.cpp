/*
 * Hashes the file in the background and queues the result to the main thread, where a shared
 * counter decides whether it is still wanted.
 */
#include "platform/core/FileContentCheck.h"

#include "platform/core/Dispatch.h"

#include <QCoreApplication>

namespace quillmar {

void FileContentCheck::start(const QByteArray& nativePath, Completion completion) {
    const std::uint64_t generation = ++*generation_;
    running_ = true;
    std::weak_ptr<std::uint64_t> current = generation_;
    dispatch::runInBackground(
        [this, nativePath, generation, current, completion = std::move(completion)] {
            auto onDisk = FileIdentity::ofContentAt(nativePath);
            if (!QCoreApplication::instance()) {
                return;
            }
            dispatch::runOnMainThread(
                [this, generation, current, completion, onDisk = std::move(onDisk)] {
                    // A failed lock means the object is gone, so nothing may go through this
                    // before the test.
                    const auto latest = current.lock();
                    if (!latest || *latest != generation) {
                        return;
                    }
                    running_ = false;
                    completion(onDisk);
                });
        });
}

void FileContentCheck::cancel() {
    // A result still under way now carries an older number and is dropped without calling its
    // completion.
    ++*generation_;
    running_ = false;
}

} // namespace quillmar
