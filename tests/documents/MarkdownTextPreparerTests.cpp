/*
 * Checks the asynchronous contract of MarkdownTextPreparer: a large text is prepared on a pool
 * thread and its result reaches the callback on the main thread, while a superseded, cancelled or
 * orphaned request never calls back. Each test hands prepare() a callback that writes into locals,
 * then either waits for the delivery or drains the pool and the event queue to show that nothing
 * came. The gated tests swap in their own work function, so that one preparation stays blocked
 * while the preparer moves on.
 */
#include "documents/MarkdownTextPreparer.h"
#include "editor/PreparedMarkdownText.h"
#include "editor/PreparedNoteFixture.h"
#include "support/TestSupport.h"
#include "textkit/QMTextStorage.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <future>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::baseAttributes;
using test::generatedNote;

// Delivers what the pool still holds: waits for the background work, then
// runs the results it queued for the main thread.
void finishBackgroundWork() {
    // The order matters: only once the pool is idle has every job queued its result, so handling
    // events first could miss a late one. Must run on the main thread, whose queue processEvents()
    // empties.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

class MarkdownTextPreparerTest : public testing::Test {
protected:
    // Runs while the preparer still exists, so no job of one test is left to run into the next.
    void TearDown() override { finishBackgroundWork(); }

    MarkdownTextPreparer preparer;
};

TEST_F(MarkdownTextPreparerTest, PreparesLargeNoteOffTheMainThread) {
    const QString text = generatedNote(1'500'000);
    std::shared_ptr<PreparedMarkdownText> result;
    QThread* deliveredOn = nullptr;
    preparer.prepare(text, baseAttributes(), [&](std::shared_ptr<PreparedMarkdownText> prepared) {
        deliveredOn = QThread::currentThread();
        result = std::move(prepared);
    });
    // Holds however fast the pool is, since the result is delivered through the event queue and no
    // event has been handled yet.
    EXPECT_TRUE(preparer.isPreparing());

    ASSERT_TRUE(test::waitUntil([&] { return result != nullptr; }, 60000));
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
    EXPECT_FALSE(preparer.isPreparing());
    EXPECT_EQ(result->storage()->string(), text);
    EXPECT_TRUE(result->outline().has_value());
    // The storage was built on a pool thread and handed over with the result.
    EXPECT_EQ(result->storage()->thread(), QCoreApplication::instance()->thread());
}

TEST_F(MarkdownTextPreparerTest, ShortNoteArrivesWithoutPreparedText) {
    // A null result is both the starting value and the expected outcome, so a separate flag has to
    // tell that the callback ran.
    bool arrived = false;
    std::shared_ptr<PreparedMarkdownText> result;
    preparer.prepare(QStringLiteral("# Short\n"), baseAttributes(),
                     [&](std::shared_ptr<PreparedMarkdownText> prepared) {
                         arrived = true;
                         result = std::move(prepared);
                     });
    ASSERT_TRUE(test::waitUntil([&] { return arrived; }));
    EXPECT_EQ(result, nullptr);
}

// Work that holds the first preparation until the test opens the gate and
// then finishes it whatever its cancellation says, so that its result arrives
// after it was superseded or cancelled.
class GatedPreparation {
public:
    // Releases a job still blocked in wait(), which would otherwise keep its pool thread for good.
    ~GatedPreparation() { open(); }

    // The returned function keeps a pointer to this object, so the gate must outlive every job
    // that runs it.
    MarkdownTextPreparer::PrepareFunction function() {
        return [this](const QString& text, const Attributes& attributes,
                      const dispatch::CancellationFlag& cancellation) {
            // The increment yields the old value: the first job sees 0 and waits, the second sees
            // 1 and goes straight on. The counters are atomic because pool threads and the test
            // thread share them.
            if (started_++ == 0) {
                opened_.wait();
                // Sampled after the gate opens, so it tells whether the superseding or cancelling
                // had reached the running job by then.
                firstSawCancellation_ = cancellation.isCancelled();
            }
            return PreparedMarkdownText::prepare(text, attributes);
        };
    }
    void open() {
        // A promise can be set once and throws the second time. The exchange lets the test,
        // TearDown() and the destructor all call open().
        if (!isOpen_.exchange(true))
            gate_.set_value();
    }
    bool firstStarted() const { return started_ > 0; }
    bool firstSawCancellation() const { return firstSawCancellation_; }

private:
    std::promise<void> gate_;
    std::shared_future<void> opened_ = gate_.get_future().share();
    std::atomic<bool> isOpen_ = false;
    std::atomic<int> started_ = 0;
    std::atomic<bool> firstSawCancellation_ = false;
};

class GatedPreparerTest : public testing::Test {
protected:
    void TearDown() override {
        // Must come before the drain: if an assertion ended the test early, the first job still
        // waits and waitForDone() would never return.
        gate.open();
        finishBackgroundWork();
    }

    // Declared before the preparer, which is built from its function and is destroyed ahead of it.
    GatedPreparation gate;
    MarkdownTextPreparer preparer{gate.function()};
};

TEST_F(GatedPreparerTest, DropsSupersededPreparation) {
    const QString first = generatedNote(1'000'000);
    const QString second = generatedNote(1'100'000);
    int firstCalls = 0;
    std::shared_ptr<PreparedMarkdownText> latest;
    preparer.prepare(first, baseAttributes(),
                     [&](std::shared_ptr<PreparedMarkdownText>) { ++firstCalls; });
    const std::uint64_t firstGeneration = preparer.generation();
    // Makes sure the first request holds the gate. Without this wait the second could start first
    // and be the one that blocks.
    ASSERT_TRUE(test::waitUntil([&] { return gate.firstStarted(); }));
    preparer.prepare(second, baseAttributes(), [&](std::shared_ptr<PreparedMarkdownText> prepared) {
        latest = std::move(prepared);
    });
    EXPECT_NE(preparer.generation(), firstGeneration);

    // The second result arrives while the first job still occupies its pool thread, so the two
    // have to run side by side.
    ASSERT_TRUE(test::waitUntil([&] { return latest != nullptr; }, 60000));
    EXPECT_EQ(latest->storage()->string(), second);
    // The first preparation finishes with a result of its own, which arrives
    // late and is dropped.
    gate.open();
    finishBackgroundWork();
    EXPECT_TRUE(gate.firstSawCancellation());
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(latest->storage()->string(), second);
}

TEST_F(GatedPreparerTest, CancelledPreparationNeverArrives) {
    int calls = 0;
    preparer.prepare(generatedNote(1'000'000), baseAttributes(),
                     [&](std::shared_ptr<PreparedMarkdownText>) { ++calls; });
    ASSERT_TRUE(test::waitUntil([&] { return gate.firstStarted(); }));
    preparer.cancel();
    // Cancelling ends the preparing state at once, although the job is still blocked at the gate.
    EXPECT_FALSE(preparer.isPreparing());

    gate.open();
    finishBackgroundWork();
    EXPECT_TRUE(gate.firstSawCancellation());
    EXPECT_EQ(calls, 0);
}

TEST_F(MarkdownTextPreparerTest, CancelledPreparationOfARealNoteNeverArrives) {
    int calls = 0;
    preparer.prepare(generatedNote(1'000'000), baseAttributes(),
                     [&](std::shared_ptr<PreparedMarkdownText>) { ++calls; });
    // No event is handled between the two calls, so even a job that has already finished cannot
    // have delivered its result.
    preparer.cancel();
    finishBackgroundWork();
    EXPECT_EQ(calls, 0);
}

TEST(MarkdownTextPreparer, ResultArrivingAfterThePreparerIsGoneIsDropped) {
    int calls = 0;
    {
        // The inner scope destroys the preparer while its job may still be running; the counter
        // lives outside it, so a stray callback would be counted.
        MarkdownTextPreparer preparer;
        preparer.prepare(generatedNote(1'000'000), baseAttributes(),
                         [&](std::shared_ptr<PreparedMarkdownText>) { ++calls; });
    }
    finishBackgroundWork();
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace quillmar
