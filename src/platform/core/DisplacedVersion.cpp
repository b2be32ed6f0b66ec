#include "platform/core/DisplacedVersion.h"

#include "platform/core/Dispatch.h"
#include "platform/core/ReadLease.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillmar::displaced {

namespace {

// Long enough for a command that writes a line and closes (`>> note` in a
// script) to be done, even on a busy machine; short enough that a logger
// that keeps its redirection open does not hold the version longer than the
// application's end waits for background work.
std::atomic<std::chrono::milliseconds::rep> longestWaitMs{2000};
std::atomic<std::chrono::milliseconds::rep> settlingPauseMs{1000};
// A process that looked a name up before the rename reaches the lease a
// moment later, within its one call to open the file; a second covers that
// even when a busy machine keeps the process from running meanwhile.
std::atomic<std::chrono::milliseconds::rep> holdOfReplacedMs{1000};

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

namespace {

// All the bytes of the open file; none when it cannot be read.
std::optional<QByteArray> readAll(int fd) {
    QByteArray bytes;
    char buffer[64 * 1024];
    for (off_t at = 0;;) {
        const ssize_t length = ::pread(fd, buffer, sizeof buffer, at);
        if (length == 0) {
            return bytes;
        }
        if (length < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        bytes.append(buffer, length);
        at += length;
    }
}

// Waits until the processes that write into the replaced version read
// through lease (let go already) have closed it, longestWaitForWriters() at
// most, and tells what they wrote: none when its bytes are still those it
// held at the rename (atRename, read while its writers were held back). The
// bytes decide: a size and a time may stay the same where times are coarse
// or cached.
std::optional<WrittenAfterReplacement> writtenAfterReplacement(const ReadLease& lease,
                                                               const QByteArray& atRename) {
    const auto deadline = std::chrono::steady_clock::now() + longestWaitForWriters();
    bool isStillWritten = true;
    for (;;) {
        if (lease.hasNoWriters()) {
            isStillWritten = false;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        lease.waitForAWriterToClose(deadline);
    }
    auto bytes = readAll(lease.descriptor());
    if (!bytes || (!isStillWritten && *bytes == atRename)) {
        return std::nullopt;
    }
    return WrittenAfterReplacement{std::move(*bytes), isStillWritten};
}

// The replaced versions whose leases are held, looked at together by one
// piece of background work while there are any: a lease broken by an opener
// is let go within a few milliseconds, so that the opener hardly waits.
class ReplacedVersionWatch {
public:
    static ReplacedVersionWatch& shared() {
        static ReplacedVersionWatch watch;
        return watch;
    }

    void add(std::shared_ptr<ReadLease> lease, WrittenHandler written) {
        {
            const std::lock_guard lock(mutex_);
            watched_.push_back({std::move(lease),
                                std::chrono::steady_clock::now() + holdOfReplacedVersions(),
                                std::move(written)});
            if (std::exchange(isWatching_, true)) {
                return;
            }
        }
        // Outside the lock: while the process is torn down, the watch runs
        // here and now.
        dispatch::runInBackground([this] { watch(); });
    }

private:
    struct Watched {
        std::shared_ptr<ReadLease> lease;
        std::chrono::steady_clock::time_point until;
        WrittenHandler written;
    };

    // How often the leases are looked at: an opener held back by one waits
    // this long at most.
    static constexpr std::chrono::milliseconds step{5};

    void watch() {
        for (;;) {
            std::vector<Watched> broken;
            std::vector<Watched> ended;
            {
                const std::lock_guard lock(mutex_);
                if (watched_.empty()) {
                    isWatching_ = false;
                    return;
                }
                const auto now = std::chrono::steady_clock::now();
                std::vector<Watched> left;
                for (Watched& each : watched_) {
                    auto& into = each.lease->isBroken() ? broken : now >= each.until ? ended : left;
                    into.push_back(std::move(each));
                }
                watched_ = std::move(left);
            }
            for (Watched& each : broken) {
                handOver(std::move(each));
            }
            ended.clear();
            std::this_thread::sleep_for(step);
        }
    }

    // The opener is held back still: the version's bytes are what the
    // rename replaced.
    static void handOver(Watched watched) {
        auto atRename = readAll(watched.lease->descriptor());
        watched.lease->letGo();
        if (!atRename) {
            return;
        }
        dispatch::runInBackground([watched = std::move(watched), atRename = std::move(*atRename)] {
            watched.written(writtenAfterReplacement(*watched.lease, atRename));
        });
    }

    std::mutex mutex_;
    std::vector<Watched> watched_;
    bool isWatching_ = false;
};

} // namespace

void watchReplacedVersion(std::shared_ptr<ReadLease> lease, WrittenHandler written) {
    if (lease->outcome() == ReadLease::Outcome::held) {
        ReplacedVersionWatch::shared().add(std::move(lease), std::move(written));
    }
}

std::chrono::milliseconds holdOfReplacedVersions() {
    return std::chrono::milliseconds(holdOfReplacedMs.load());
}

void setHoldOfReplacedVersions(std::chrono::milliseconds hold) {
    holdOfReplacedMs.store(hold.count());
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
