#include "UnprivilegedFileAccess.h"
#include "platform/core/AtomicWrite.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileIdentity.h"
#include "support/LimitedFileSystem.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>

using namespace quillmar;
using quillmar::test::waitUntil;

TEST(Dispatch, MainThreadWorkIsQueuedFromAnyThread) {
    std::atomic<QThread*> ranOn = nullptr;
    dispatch::runOnMainThread([&] { ranOn = QThread::currentThread(); });
    EXPECT_EQ(ranOn.load(), nullptr); // queued, not run inside the call
    ASSERT_TRUE(waitUntil([&] { return ranOn.load() != nullptr; }));
    EXPECT_EQ(ranOn.load(), QThread::currentThread());

    ranOn = nullptr;
    std::thread([&] {
        dispatch::runOnMainThread([&] { ranOn = QThread::currentThread(); });
    }).join();
    ASSERT_TRUE(waitUntil([&] { return ranOn.load() != nullptr; }));
    EXPECT_EQ(ranOn.load(), QThread::currentThread());
}

TEST(Dispatch, DelayedWorkRunsOnTheMainThreadAfterTheDelay) {
    QElapsedTimer timer;
    timer.start();
    std::atomic<qint64> elapsed = -1;
    std::atomic<QThread*> ranOn = nullptr;
    std::thread([&] {
        dispatch::runOnMainThreadAfter(std::chrono::milliseconds(40), [&] {
            ranOn = QThread::currentThread();
            elapsed = timer.elapsed();
        });
    }).join();
    ASSERT_TRUE(waitUntil([&] { return elapsed.load() >= 0; }));
    EXPECT_GE(elapsed.load(), 40);
    EXPECT_EQ(ranOn.load(), QThread::currentThread());
}

TEST(Dispatch, BackgroundWorkRunsOffTheMainThread) {
    std::atomic<QThread*> ranOn = nullptr;
    dispatch::runInBackground([&] { ranOn = QThread::currentThread(); });
    ASSERT_TRUE(waitUntil([&] { return ranOn.load() != nullptr; }));
    EXPECT_NE(ranOn.load(), QThread::currentThread());
}

// On a machine of two cores Qt's own pool has two threads. Background work
// that waits (here for a gate the test opens) must leave them free: the main
// thread hands the pieces of an image conversion to that pool while it paints
// and waits for them.
TEST(Dispatch, WaitingBackgroundWorkLeavesPaintingFree) {
    QThreadPool& qtPool = *QThreadPool::globalInstance();
    const int qtThreads = qtPool.maxThreadCount();
    const auto restore = qScopeGuard([&] { qtPool.setMaxThreadCount(qtThreads); });
    qtPool.setMaxThreadCount(2);
    std::promise<void> gate;
    const std::shared_future<void> opened = gate.get_future().share();
    const int waiting = 4;
    std::atomic<int> started = 0;
    std::atomic<int> ended = 0;
    std::atomic<bool> gaveUp = false;
    for (int task = 0; task < waiting; ++task) {
        dispatch::runInBackground([&, opened] {
            started.fetch_add(1);
            if (opened.wait_for(std::chrono::milliseconds(test::hangGuardMs)) !=
                std::future_status::ready) {
                gaveUp = true;
            }
            ended.fetch_add(1);
        });
    }
    ASSERT_TRUE(waitUntil([&] { return started.load() == waiting; }));

    QImage picture(2048, 2048, QImage::Format_ARGB32);
    picture.fill(QColor(20, 40, 60, 128));
    QImage canvas(2048, 2048, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.drawImage(QPointF(0, 0), picture);
    }
    EXPECT_FALSE(gaveUp.load()) << "the painting waited for the background work";
    gate.set_value();
    ASSERT_TRUE(waitUntil([&] { return ended.load() == waiting; }));
}

// Run only as a child process by the test below. Background work that the
// application's end finds under way hands results to the main thread, many
// times over, as work that finishes at the last moment does.
TEST(DispatchChild, DISABLED_EndsWhileBackgroundWorkHandsOverResults) {
    static QSemaphore ending;
    const int workers = QThread::idealThreadCount();
    for (int worker = 0; worker < workers; ++worker) {
        dispatch::runInBackground([] {
            ending.acquire();
            for (int result = 0; result < 10000; ++result) {
                dispatch::runOnMainThread([] {});
            }
        });
    }
    // Registered after the pool was made, so it runs before the pool's own
    // clean-up: the work starts handing over once the application ends.
    qAddPostRoutine([] { ending.release(QThread::idealThreadCount()); });
}

// The folder, which the person may not write, holding the notes of the
// child below, and their texts.
constexpr const char* sharedFolderVariable = "QUILLMAR_TEST_SHARED_FOLDER";
const QByteArray oldText(4000, 'o');
const QByteArray newText(4000, 'n');

// A save, in place since the folder takes no new file.
void saveInPlace(const QString& path) {
    const test::UnprivilegedFileAccess unprivileged;
    const SaveGuard guard(path, FileIdentity::of(path));
    (void)writeFileAtomically(path, newText);
}

// Run only as a child process by the test below: the end of the
// application comes while a save in place of a note is held part way, and
// once the end waits for it, a save of another note would start.
TEST(DispatchChild, DISABLED_EndsWhileAWriteInPlaceIsUnderWay) {
    dispatch::setLongestWaitForBackgroundWorkAtEnd(std::chrono::milliseconds(200));
    const QString folder = qEnvironmentVariable(sharedFolderVariable);
    static QSemaphore heldPartWay;
    // Kept to the end: the save is still held when the test's body ends.
    [[maybe_unused]] static const auto* held =
        new test::WriteHeldPartWay(folder + "/Note.md", 1000, [folder] {
            heldPartWay.release();
            while (!dispatch::isEndWaitingForUncutStretches()) {
                QThread::yieldCurrentThread();
            }
            saveInPlace(folder + "/Other.md");
        });
    dispatch::runInBackground([folder] { saveInPlace(folder + "/Note.md"); });
    ASSERT_TRUE(heldPartWay.tryAcquire(1, test::hangGuardMs));
}

// Runs the disabled test of that name in a child process, which must end
// normally.
void expectChildEndsNormally(const QString& test, const QProcessEnvironment& environment =
                                                      QProcessEnvironment::systemEnvironment()) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=DispatchChild." + test});
    ASSERT_TRUE(child.waitForFinished(test::hangGuardMs));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}

// The application's end waits for the background work under way while the
// application still takes the results that work hands to the main thread.
TEST(Dispatch, TheApplicationsEndTakesTheLastResultsOfBackgroundWork) {
    expectChildEndsNormally("DISABLED_EndsWhileBackgroundWorkHandsOverResults");
}

// Run only as a child process by the test below: background work that never
// ends, as a write to a drive that stopped answering.
TEST(DispatchChild, DISABLED_EndsWhileBackgroundWorkHangs) {
    dispatch::setLongestWaitForBackgroundWorkAtEnd(std::chrono::milliseconds(200));
    // Never released, nor freed: the work is still waiting when the process
    // ends.
    auto* never = new QSemaphore;
    dispatch::runInBackground([never] { never->acquire(); });
}

// The application's end waited for background work without a bound: work
// that hangs kept the process from ending. It waits a while, then the process
// ends normally without that work.
TEST(Dispatch, TheApplicationsEndLeavesBackgroundWorkThatHangs) {
    expectChildEndsNormally("DISABLED_EndsWhileBackgroundWorkHangs");
}

// A save written in place, in a folder that takes no new file, was cut part
// way when the application's end stopped waiting for background work: the
// note was left part new, part old, with nothing telling. The end waits for
// that write, and lets none begin after it: such a save leaves its note as
// it was.
TEST(Dispatch, TheApplicationsEndCutsNoWriteInPlacePartWay) {
    {
        const test::UnprivilegedFileAccess unprivileged;
        if (!unprivileged.permissionsApply()) {
            GTEST_SKIP() << "running as root without CAP_SETUID: cannot make a folder read-only";
        }
    }
    test::TemporaryFolder folder;
    const QString shared = folder.filePath("shared");
    for (const QString& name : QStringList{"Note.md", "Other.md"}) {
        ASSERT_EQ(
            ::chmod(QFile::encodeName(folder.write("shared/" + name, oldText)).constData(), 0666),
            0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0555), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(sharedFolderVariable, shared);
    expectChildEndsNormally("DISABLED_EndsWhileAWriteInPlaceIsUnderWay", environment);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);

    EXPECT_EQ(folder.read("shared/Note.md").toStdString(), newText.toStdString());
    EXPECT_EQ(folder.read("shared/Other.md").toStdString(), oldText.toStdString());
    EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"Note.md", "Other.md"}));
}

TEST(Dispatch, SerialQueueRunsTasksInOrderOneAtATimeOffTheMainThread) {
    std::vector<int> order;
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;
    std::atomic<bool> onMainThread = false;
    QThread* mainThread = QThread::currentThread();
    {
        dispatch::SerialQueue queue("com.corvantis.quillmar.test-queue");
        EXPECT_EQ(queue.label(), "com.corvantis.quillmar.test-queue");
        for (int index = 0; index < 200; ++index) {
            queue.async([&, index] {
                if (running.fetch_add(1) != 0) {
                    overlapped = true;
                }
                onMainThread = onMainThread || QThread::currentThread() == mainThread;
                order.push_back(index);
                running.fetch_sub(1);
            });
        }
    } // waits for the queued tasks
    ASSERT_EQ(order.size(), 200u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(onMainThread);
}

TEST(Dispatch, ConcurrentPerformCallsEveryIndexOnceBeforeReturning) {
    for (const std::size_t count : {0u, 1u, 2u, 1000u}) {
        std::vector<std::atomic<int>> calls(count);
        dispatch::concurrentPerform(count, [&](std::size_t index) { calls[index].fetch_add(1); });
        for (std::size_t index = 0; index < count; ++index) {
            EXPECT_EQ(calls[index].load(), 1) << "index " << index << " of " << count;
        }
    }
}

TEST(Dispatch, ConcurrentLoopsFinishWhenStartedFromEveryPoolThread) {
    const int loops = std::max(2, QThread::idealThreadCount()) * 2;
    std::atomic<int> finished = 0;
    std::atomic<long> sum = 0;
    for (int loop = 0; loop < loops; ++loop) {
        dispatch::runInBackground([&] {
            dispatch::concurrentPerform(100, [&](std::size_t index) { sum += long(index); });
            finished.fetch_add(1);
        });
    }
    ASSERT_TRUE(waitUntil([&] { return finished.load() == loops; }));
    EXPECT_EQ(sum.load(), long(loops) * 4950);
}

TEST(Dispatch, CancellationFlagIsSharedByItsCopies) {
    dispatch::CancellationFlag flag;
    const dispatch::CancellationFlag copy = flag;
    EXPECT_FALSE(copy.isCancelled());
    std::atomic<bool> sawCancel = false;
    std::thread worker([copy, &sawCancel] {
        while (!copy.isCancelled()) {
            QThread::yieldCurrentThread();
        }
        sawCancel = true;
    });
    flag.cancel();
    worker.join();
    EXPECT_TRUE(sawCancel);
    EXPECT_FALSE(dispatch::CancellationFlag().isCancelled());
}
