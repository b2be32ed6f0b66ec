/*
 * Runs real shell children and checks how their output, end, status, input and stopping are
 * reported. A Collector gathers what the handlers deliver, and tests wait for the end before they
 * look at it, relying on output arriving first. The handlers point into the Collector, so each
 * test declares it ahead of its child and it is destroyed after it.
 */
#include "AgentTestSupport.h"
#include "agents/ChildProcess.h"
#include "platform/core/PeerBufferLimit.h"
#include "support/TestSupport.h"

#include <QFile>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace quillmar;
using namespace std::chrono_literals;

namespace {

// Collects what a child hands its handlers.
struct Collector {
    // Guards output, error and ends, which the handlers fill while the test waits.
    std::mutex mutex;
    std::condition_variable changed;
    QByteArray output;
    QByteArray error;
    // A list and not a single text, so that a second end report would show up in a comparison.
    QStringList ends;

    ChildProcess::Handlers handlers() {
        return {.output =
                    [this](QByteArrayView chunk) {
                        const std::lock_guard lock(mutex);
                        output.append(chunk);
                    },
                .error =
                    [this](QByteArrayView chunk) {
                        const std::lock_guard lock(mutex);
                        error.append(chunk);
                    },
                .ended =
                    [this](const QString& reason) {
                        const std::lock_guard lock(mutex);
                        ends.append(reason);
                        changed.notify_all();
                    }};
    }
    // Returns false if no end arrives within the hang guard. The predicate is tested before
    // sleeping, so an end reported before this call is not missed.
    bool waitForEnd() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(test::hangGuardMs),
                                [this] { return !ends.isEmpty(); });
    }
};

// A failed start is recorded as a test failure and yields null, which callers would then
// dereference if they use the child.
std::unique_ptr<ChildProcess> startShell(const QString& script, Collector& collector) {
    auto child = ChildProcess::start("/bin/sh", {"-c", script}, std::nullopt, collector.handlers());
    EXPECT_TRUE(child.has_value());
    return child ? std::move(*child) : nullptr;
}

TEST(ChildProcess, DeliversOutputBeforeTheEndWithTheExitStatus) {
    Collector collector;
    auto child = startShell("printf 'one\\ntwo'; exit 3", collector);
    ASSERT_TRUE(collector.waitForEnd());
    const std::lock_guard lock(collector.mutex);
    EXPECT_EQ(collector.output, "one\ntwo");
    EXPECT_EQ(collector.ends, QStringList{"the process exited with status 3"});
}

TEST(ChildProcess, DeliversStandardErrorBeforeTheEndAndKeepsTheStatus) {
    Collector collector;
    auto child =
        startShell("printf out; printf 'err one' >&2; printf ' two' >&2; exit 4", collector);
    ASSERT_TRUE(collector.waitForEnd());
    {
        // The block limits the lock to this read, so the calls on the child below run without
        // holding a mutex that its handlers take.
        const std::lock_guard lock(collector.mutex);
        EXPECT_EQ(collector.error, "err one two");
    }
    EXPECT_EQ(child->terminationStatus(), 4);
    // Stopping a child that has already ended must leave its status as it was.
    child->stop();
    EXPECT_EQ(child->terminationStatus(), 4);
}

TEST(ChildProcess, ReportsTheSignalThatEndedItAndNoStatusWhileRunning) {
    Collector collector;
    // The shell blocks in read until it is sent a line, so the status is certain to be asked for
    // while it still runs.
    auto child = startShell("read line; kill -KILL $$", collector);
    EXPECT_EQ(child->terminationStatus(), std::nullopt);
    ASSERT_TRUE(child->write("go\n", ChildProcess::Clock::now() + 5s));
    ASSERT_TRUE(collector.waitForEnd());
    // For a child ended by a signal the status is the signal's number, here 9 for SIGKILL.
    EXPECT_EQ(child->terminationStatus(), 9);
}

TEST(ChildProcess, RunsInTheGivenWorkingDirectory) {
    test::TemporaryFolder folder;
    Collector collector;
    auto child = ChildProcess::start("/bin/sh", {"-c", "pwd"}, std::nullopt, collector.handlers(),
                                     folder.path());
    ASSERT_TRUE(child);
    ASSERT_TRUE(collector.waitForEnd());
    EXPECT_EQ(collector.output.trimmed(), QFile::encodeName(folder.path()));
}

TEST(ChildProcess, WritingToAChildThatExitedFailsWithoutEndingUs) {
    Collector collector;
    auto child = startShell("exec 0<&-; exit 0", collector);
    ASSERT_TRUE(collector.waitForEnd());
    // Writing to a pipe without a reader raises SIGPIPE, which by default would end the test
    // program. Reaching the next line is therefore part of the check.
    const auto written = child->write(QByteArray(1 << 20, 'x'), ChildProcess::Clock::now() + 5s);
    EXPECT_FALSE(written.has_value());
}

TEST(ChildProcess, WriteToAChildThatNeverReadsEndsAtItsDeadline) {
    Collector collector;
    auto child = startShell("sleep 600", collector);
    // The megabyte is meant to exceed what can be buffered for a child that reads nothing, so the
    // write has to wait and runs into its deadline.
    const auto written = child->write(QByteArray(1 << 20, 'x'), ChildProcess::Clock::now() + 100ms);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), QStringLiteral("the process did not read its input in time"));
}

TEST(ChildProcess, InheritsOrReplacesTheEnvironment) {
    Collector inherited;
    // Set before the children start and removed only after both have ended, so that the first can
    // inherit it and later tests do not see it.
    qputenv("QUILLMAR_CHILD_PROBE", "ours");
    auto first = startShell("printf '%s' \"$QUILLMAR_CHILD_PROBE\"", inherited);
    Collector replaced;
    auto second =
        ChildProcess::start("/bin/sh", {"-c", "printf '%s' \"$QUILLMAR_CHILD_PROBE\""},
                            QStringList{"QUILLMAR_CHILD_PROBE=theirs"}, replaced.handlers());
    ASSERT_TRUE(second);
    ASSERT_TRUE(inherited.waitForEnd());
    ASSERT_TRUE(replaced.waitForEnd());
    qunsetenv("QUILLMAR_CHILD_PROBE");
    EXPECT_EQ(inherited.output, "ours");
    EXPECT_EQ(replaced.output, "theirs");
}

TEST(ChildProcess, StopKillsAGroupThatIgnoresTermination) {
    test::TemporaryFolder folder;
    const QString pids = folder.filePath("pids");
    Collector collector;
    // The shell and its background loop both ignore TERM, so a polite request ends neither. $$ and
    // $! give their two pids.
    auto child =
        startShell("trap '' TERM; (trap '' TERM; while :; do sleep 1; done) & echo $$ $! > '" +
                       pids + "'; while :; do sleep 1; done",
                   collector);
    // The closing line feed shows that both pids are fully written and, since the trap comes first
    // in the script, that TERM is already being ignored.
    ASSERT_TRUE(test::waitUntil([&] { return folder.read("pids").endsWith('\n'); }));
    const QStringList ids = QString::fromLatin1(folder.read("pids")).trimmed().split(u' ');
    ASSERT_EQ(ids.size(), 2);
    child->stop(100ms);
    for (const QString& id : ids) {
        EXPECT_TRUE(test::waitUntil([&] { return !test::processIsAlive(id.toInt()); }))
            << "pid " << id.toStdString();
    }
}

// A child that writes without end is stopped at the buffer bound, long
// before its time-out, with the bound's message.
TEST(ChildProcess, RunStopsAChildThatWritesPastTheBound) {
    // Lowers the bound to 4096 bytes while this object lives, which covers the small run at the
    // end too.
    const PeerBufferLimit::Override bound(4096);
    // The second script writes only to standard error, so the bound has to hold for either stream.
    for (const char* script : {"yes", "yes >&2"}) {
        const auto transcript = ChildProcess::run("/bin/sh", {"-c", script}, std::nullopt, 60s);
        ASSERT_FALSE(transcript) << script;
        EXPECT_EQ(transcript.error(), PeerBufferLimit::tooLargeDescription());
    }
    const auto small = ChildProcess::run("/bin/sh", {"-c", "printf ok"}, std::nullopt, 60s);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->output, "ok");
}

TEST(ChildProcess, MissingProgramFailsToStart) {
    Collector collector;
    // The failure comes back from start itself, so there is no end to wait for.
    const auto child =
        ChildProcess::start("/nonexistent/program", {}, std::nullopt, collector.handlers());
    ASSERT_FALSE(child);
    EXPECT_TRUE(child.error().contains("/nonexistent/program"));
}

} // namespace
