#include "platform/core/Dispatch.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace quillmar::dispatch {

void runOnMainThread(Work work) {
    // The end of the application waits for the background pool, whose last
    // work may hand its result back once there is no main thread to take
    // it: the result is dropped.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
    }
}

void runOnMainThreadAfter(std::chrono::milliseconds delay, Work work) {
    // The timer has to live on the main thread, so it is started from there.
    runOnMainThread([delay, work = std::move(work)]() mutable {
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(work));
    });
}

namespace {

void waitForBackgroundWorkLast();

// Background work here may wait a long time: for a folder lock, a file on a
// slow drive, another process. Qt's global pool also runs the pieces of the
// image conversions the main thread waits for while it paints, so work of
// ours parked there would stop the window. It runs in a pool of its own,
// which, like the system's global queues, lets more threads in than there
// are cores, since a waiting thread uses none.
class BackgroundPool : public QThreadPool {
public:
    static constexpr int threadLimit = 32;

    BackgroundPool() {
        setObjectName(QStringLiteral("com.corvantis.quillmar.background"));
        setMaxThreadCount(std::max(QThread::idealThreadCount(), threadLimit));
        // As with Qt's own pool, the end of the application waits for the
        // work under way, once the application has taken down its windows
        // and whatever they started. It waits among the application's
        // clean-up routines, while the application still exists, so that
        // work handing its result to the main thread at the last moment can
        // still queue it there; and after the other routines, which release
        // work that waits for the main thread (a tool's hop).
        qAddPostRoutine(&waitForBackgroundWorkLast);
    }
};

// The longest the end of the application waits for the work under way. Work
// that the application must see end has been waited for already, bounded
// (the saves of chat files); what is left then is work that hangs (a write
// to a drive that stopped answering), and the process ends without it.
std::atomic<std::chrono::milliseconds::rep> longestWaitAtEnd{
    std::chrono::milliseconds(std::chrono::seconds(5)).count()};

// The pool, which the process lets go of unfinished when work under way
// outlasts the wait at the end: a QThreadPool that goes waits for its work
// without a bound.
struct ApplicationPool {
    BackgroundPool* pool = new BackgroundPool;
    bool isLeftRunning = false;

    ~ApplicationPool() {
        if (!isLeftRunning) {
            delete pool;
        }
    }
};

// Lives until the process ends; afterwards there is none.
Q_GLOBAL_STATIC(ApplicationPool, applicationBackgroundPool)

// The stretches under way that the end must not cut (UncutStretch). Never
// freed: the threads parked at the end of theirs use it until the process
// is gone.
struct UncutStretches {
    std::mutex mutex;
    std::condition_variable allLeft;
    std::condition_variable never;
    int underWay = 0;   // guarded by mutex
    bool isCut = false; // guarded by mutex

    static UncutStretches& shared() {
        static auto* stretches = new UncutStretches;
        return *stretches;
    }

    // From now on no stretch starts; returns once those under way are done,
    // and whether there were any.
    bool cutAfterThoseUnderWay() {
        std::unique_lock lock(mutex);
        isCut = true;
        const bool wereUnderWay = underWay > 0;
        allLeft.wait(lock, [this] { return underWay == 0; });
        return wereUnderWay;
    }

    // A stretch has ended. Once the end has cut the work, the thread goes no
    // further: the rest of its work is cut there, where it leaves nothing
    // part way, instead of running on into the process's end, whose statics
    // go meanwhile.
    void leave() {
        std::unique_lock lock(mutex);
        if (--underWay == 0) {
            allLeft.notify_all();
        }
        never.wait(lock, [this] { return !isCut; });
    }
};

void waitForBackgroundWork() {
    ApplicationPool* application = applicationBackgroundPool();
    const bool isPoolDone =
        !application || application->pool->waitForDone(int(longestWaitAtEnd.load()));
    // Threads of our own outside the pool write too, and end with the
    // process just the same.
    const bool hasParkedThreads = UncutStretches::shared().cutAfterThoseUnderWay();
    if (application) {
        application->isLeftRunning = !isPoolDone || hasParkedThreads;
    }
}

// Routines added while the routines run come in a round of their own, after
// all the others.
void waitForBackgroundWorkLast() {
    qAddPostRoutine(&waitForBackgroundWork);
}

} // namespace

void setLongestWaitForBackgroundWorkAtEnd(std::chrono::milliseconds longest) {
    longestWaitAtEnd.store(longest.count());
}

QThreadPool* backgroundPool() {
    ApplicationPool* application = applicationBackgroundPool();
    return application ? application->pool : nullptr;
}

void runInBackground(Work work) {
    if (QThreadPool* pool = backgroundPool()) {
        pool->start(std::move(work));
    } else {
        work();
    }
}

UncutStretch::UncutStretch() {
    UncutStretches& stretches = UncutStretches::shared();
    const std::lock_guard lock(stretches.mutex);
    mayRun_ = !stretches.isCut;
    if (mayRun_) {
        ++stretches.underWay;
    }
}

UncutStretch::~UncutStretch() {
    if (mayRun_) {
        UncutStretches::shared().leave();
    }
}

bool isEndWaitingForUncutStretches() {
    UncutStretches& stretches = UncutStretches::shared();
    const std::lock_guard lock(stretches.mutex);
    return stretches.isCut && stretches.underWay > 0;
}

namespace {

// Shared by the caller and its helpers. Helpers that start after every index
// was taken find nothing to do and only drop their reference.
struct LoopState {
    std::size_t count = 0;
    const std::function<void(std::size_t)>* body = nullptr;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable allDone;
    std::size_t finished = 0; // guarded by mutex

    void work() {
        std::size_t completed = 0;
        for (std::size_t index; (index = next.fetch_add(1)) < count;) {
            (*body)(index);
            ++completed;
        }
        if (completed > 0) {
            std::lock_guard guard(mutex);
            finished += completed;
            if (finished == count) {
                allDone.notify_all();
            }
        }
    }
};

} // namespace

void concurrentPerform(std::size_t count, const std::function<void(std::size_t)>& body) {
    if (count <= 1) {
        if (count == 1) {
            body(0);
        }
        return;
    }
    auto state = std::make_shared<LoopState>();
    state->count = count;
    state->body = &body;
    const auto threads = std::size_t(std::max(1, QThread::idealThreadCount()));
    for (std::size_t helper = 1; helper < std::min(count, threads); ++helper) {
        runInBackground([state] { state->work(); });
    }
    state->work();
    std::unique_lock lock(state->mutex);
    state->allDone.wait(lock, [&] { return state->finished == count; });
}

SerialQueue::SerialQueue(QString label)
    : label_(std::move(label))
    , pool_(std::make_unique<QThreadPool>()) {
    pool_->setObjectName(label_);
    pool_->setMaxThreadCount(1);
}

SerialQueue::~SerialQueue() {
    pool_->waitForDone();
}

void SerialQueue::async(Work work) {
    pool_->start(std::move(work));
}

} // namespace quillmar::dispatch
