/*
 * Delays actions with one-shot Qt timers bound to the application object, through one scheduler
 * shared by the whole process.
 */
#include "kanban/KanbanWorkScheduler.h"

#include <QCoreApplication>
#include <QTimer>

namespace quillmar {

namespace {

class MainThreadScheduler : public KanbanWorkScheduler {
public:
    dispatch::CancellationFlag schedule(std::chrono::milliseconds delay, Action action) override {
        dispatch::CancellationFlag flag;
        QTimer::singleShot(delay, QCoreApplication::instance(), [flag, action = std::move(action)] {
            // Cancelling does not stop the timer; the flag is read when it fires, and a cancelled
            // action is skipped.
            if (!flag.isCancelled()) {
                action();
            }
        });
        return flag;
    }
};

} // namespace

std::shared_ptr<KanbanWorkScheduler> KanbanWorkScheduler::mainThread() {
    static const auto scheduler = std::make_shared<MainThreadScheduler>();
    return scheduler;
}

} // namespace quillmar
