#include "platform/core/DisplacedVersion.h"

#include "platform/core/ReadLease.h"

#include <atomic>
#include <thread>
#include <unistd.h>

namespace quillmar::displaced {

namespace {

// Long enough for a command that writes a line and closes (`>> note` in a
// script) to be done, even on a busy machine; short enough that a logger
// that keeps its redirection open does not hold the version longer than the
// application's end waits for background work.
std::atomic<std::chrono::milliseconds::rep> longestWaitMs{2000};
std::atomic<std::chrono::milliseconds::rep> settlingPauseMs{1000};

} // namespace

Verdict settleAtOnce(const QByteArray& path, const IsExpected& isExpected) {
    const ReadLease lease(path);
    switch (lease.outcome()) {
    case ReadLease::Outcome::othersAreWriting:
        return Verdict::othersAreWriting;
    case ReadLease::Outcome::unavailable:
        return Verdict::writersUnknown;
    case ReadLease::Outcome::held:
        break;
    }
    if (!isExpected()) {
        return Verdict::notExpected;
    }
    // Someone opening it for writing while it was judged writes next.
    if (lease.isBroken()) {
        return Verdict::othersAreWriting;
    }
    ::unlink(path.constData());
    return Verdict::removed;
}

Settled removeOnceSettled(const QByteArray& path, const IsExpected& isExpected) {
    const auto deadline = std::chrono::steady_clock::now() + longestWaitForWriters();
    for (;;) {
        switch (settleAtOnce(path, isExpected)) {
        case Verdict::removed:
            return Settled::removed;
        case Verdict::notExpected:
            return Settled::notExpected;
        case Verdict::writersUnknown:
            if (!isExpected()) {
                return Settled::notExpected;
            }
            std::this_thread::sleep_for(settlingPause());
            if (!isExpected()) {
                return Settled::notExpected;
            }
            ::unlink(path.constData());
            return Settled::removed;
        case Verdict::othersAreWriting:
            if (std::chrono::steady_clock::now() >= deadline) {
                return Settled::stillWritten;
            }
            ReadLease::waitForAWriterToClose(path, deadline);
            break;
        }
    }
}

std::chrono::milliseconds longestWaitForWriters() {
    return std::chrono::milliseconds(longestWaitMs.load());
}

void setLongestWaitForWriters(std::chrono::milliseconds longest) {
    longestWaitMs.store(longest.count());
}

std::chrono::milliseconds settlingPause() {
    return std::chrono::milliseconds(settlingPauseMs.load());
}

void setSettlingPause(std::chrono::milliseconds pause) {
    settlingPauseMs.store(pause.count());
}

} // namespace quillmar::displaced
