/*
 * Runs OpenFileWatcher on real files in a temporary folder and counts its callbacks. A test posts
 * a watch, drains the queue so that the watch is in place, changes the file on disk and waits for
 * the expected count; a change made before the drain could come too early to be seen. To show that
 * nothing more arrives, a test appends to a second watched file, waits for that event and then
 * reads the count.
 */
#include "storage/OpenFileWatcher.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quillmar {
namespace {

using test::TemporaryFolder;
using test::waitUntil;

// Saves the file the way many editors do: sed writes a new file and renames
// it over the old one.
void saveWithSed(const QString& path, const QString& expression) {
    QProcess sed;
    sed.start(QStringLiteral("sed"), {QStringLiteral("-i"), expression, path});
    ASSERT_TRUE(sed.waitForFinished(test::hangGuardMs));
    ASSERT_EQ(sed.exitCode(), 0);
}

void appendTo(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

// A change seen by a second watcher on another file proves that the events
// before it were delivered, so a count can be checked for being exact.
class WatcherFixture : public testing::Test {
protected:
    void SetUp() override {
        notePath = folder.write(QStringLiteral("note.md"), "first\n");
        sentinelPath = folder.write(QStringLiteral("sentinel.md"), "x\n");
        sentinel.watch(QUrl::fromLocalFile(sentinelPath));
    }

    void watchNote() { watcher->watch(QUrl::fromLocalFile(notePath)); }

    // Waits until the watcher's queue has run everything posted before.
    void drainQueue(OpenFileWatcher& target) {
        bool ran = false;
        target.runOnQueue([&ran] { ran = true; });
        ASSERT_TRUE(waitUntil([&ran] { return ran; }));
    }

    // Needs drainQueue(sentinel) first, or the append could come before the watch and the wait
    // would run out. It waits for more calls than before, so the number of events one append
    // causes does not matter.
    void syncWithSentinel() {
        const int before = sentinelCalls;
        appendTo(sentinelPath, "y\n");
        ASSERT_TRUE(waitUntil([&] { return sentinelCalls > before; }));
    }

    TemporaryFolder folder;
    QString notePath;
    QString sentinelPath;
    int calls = 0;
    int sentinelCalls = 0;
    // Declared after the counters and the folder, so it is destroyed before them and its callback
    // finds calls alive. The pointer lets a test replace or release the watcher midway.
    std::unique_ptr<OpenFileWatcher> watcher =
        std::make_unique<OpenFileWatcher>([this] { ++calls; });
    OpenFileWatcher sentinel{[this] { ++sentinelCalls; }};
};

// The inotify instances this process holds.
int inotifyInstances() {
    int count = 0;
    // Descriptors of anonymous inodes are neither regular files nor folders, and QDir::System is
    // the filter that lists such entries.
    for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System)) {
        // readlink writes no terminator; the zeroed buffer and the size less one supply it. A
        // target longer than 63 bytes is cut, which cannot make it equal to the 18 characters
        // compared below.
        char target[64] = {};
        const QByteArray link = QFile::encodeName(QStringLiteral("/proc/self/fd/") + name);
        if (::readlink(link.constData(), target, sizeof target - 1) > 0 &&
            qstrcmp(target, "anon_inode:inotify") == 0) {
            ++count;
        }
    }
    return count;
}

// All watchers share one inotify instance and one thread: more open files
// than the per-user limit of instances (128 by default) are all followed.
TEST_F(WatcherFixture, ManyWatchersShareOneInotifyInstance) {
    // SetUp only posts the sentinel's watch. Once it has run, the shared inotify instance exists
    // and is part of the count taken next.
    drainQueue(sentinel);
    const int instancesBefore = inotifyInstances();
    constexpr int count = 200;
    std::vector<int> changes(count, 0);
    std::vector<std::unique_ptr<OpenFileWatcher>> watchers;
    QStringList paths;
    for (int index = 0; index < count; ++index) {
        paths.append(folder.write(QStringLiteral("many/%1.md").arg(index), "x\n"));
        watchers.push_back(
            std::make_unique<OpenFileWatcher>([&changes, index] { ++changes[index]; }));
        watchers.back()->watch(QUrl::fromLocalFile(paths.last()));
    }
    // The watchers share one queue, so once it has run this far the 199 watches posted before the
    // last one are in place too.
    drainQueue(*watchers.back());
    EXPECT_EQ(inotifyInstances(), instancesBefore);
    for (const int index : {0, count - 1}) {
        appendTo(paths[index], "y\n");
        EXPECT_TRUE(waitUntil([&] { return changes[index] == 1; })) << index;
    }
}

TEST_F(WatcherFixture, FollowsThePathAcrossTwoAtomicSaves) {
    watchNote();
    drainQueue(*watcher);
    drainQueue(sentinel);

    saveWithSed(notePath, QStringLiteral("s/first/second/"));
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    // This save replaces the file that the first save put there, so a second call shows that the
    // watcher moved on to the new file at the path.
    saveWithSed(notePath, QStringLiteral("s/second/third/"));
    ASSERT_TRUE(waitUntil([&] { return calls == 2; }));

    syncWithSentinel();
    EXPECT_EQ(calls, 2);
}

TEST_F(WatcherFixture, CallsBackOnTheMainThread) {
    Qt::HANDLE callbackThread = nullptr;
    watcher = std::make_unique<OpenFileWatcher>([&] {
        callbackThread = QThread::currentThreadId();
        ++calls;
    });
    watchNote();
    drainQueue(*watcher);

    appendTo(notePath, "more\n");
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    EXPECT_EQ(callbackThread, QThread::currentThreadId());
}

TEST_F(WatcherFixture, StaysQuietAfterStop) {
    watchNote();
    drainQueue(*watcher);
    drainQueue(sentinel);
    watcher->stop();
    drainQueue(*watcher);

    saveWithSed(notePath, QStringLiteral("s/first/second/"));
    appendTo(notePath, "more\n");
    syncWithSentinel();
    EXPECT_EQ(calls, 0);
}

TEST_F(WatcherFixture, DeletedFileIsFollowedAgainOnlyAfterWatchIsCalledAgain) {
    watchNote();
    drainQueue(*watcher);
    drainQueue(sentinel);

    ASSERT_TRUE(QFile::remove(notePath));
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));

    // The new file at the old path, and the append to it, must go unnoticed: the deletion was the
    // last event of the first watch.
    folder.write(QStringLiteral("note.md"), "back\n");
    appendTo(notePath, "more\n");
    syncWithSentinel();
    EXPECT_EQ(calls, 1);

    watchNote();
    drainQueue(*watcher);
    appendTo(notePath, "again\n");
    ASSERT_TRUE(waitUntil([&] { return calls == 2; }));
}

TEST_F(WatcherFixture, WatchingAMissingFileStartsWhenWatchIsRepeated) {
    const QString missing = folder.filePath(QStringLiteral("later.md"));
    watcher->watch(QUrl::fromLocalFile(missing));
    drainQueue(*watcher);
    drainQueue(sentinel);

    folder.write(QStringLiteral("later.md"), "now\n");
    syncWithSentinel();
    EXPECT_EQ(calls, 0);

    watcher->watch(QUrl::fromLocalFile(missing));
    drainQueue(*watcher);
    appendTo(missing, "more\n");
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
}

TEST_F(WatcherFixture, SwitchingToAnotherPathLeavesTheOldFileUnwatched) {
    const QString otherPath = folder.write(QStringLiteral("other.md"), "o\n");
    watchNote();
    // Posted right behind the first watch, with no drain between them: the later path replaces the
    // earlier one.
    watcher->watch(QUrl::fromLocalFile(otherPath));
    drainQueue(*watcher);
    drainQueue(sentinel);

    appendTo(notePath, "ignored\n");
    syncWithSentinel();
    EXPECT_EQ(calls, 0);

    appendTo(otherPath, "seen\n");
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
}

TEST_F(WatcherFixture, ReleasedWatcherDeliversNoPendingCallback) {
    auto owner = std::make_unique<int>(0);
    // The callback reaches the counter through owner, which is null after the reset below, so a
    // late delivery would dereference null and most likely crash the test.
    watcher = std::make_unique<OpenFileWatcher>([&owner] { ++*owner; });
    watchNote();
    drainQueue(*watcher);
    drainQueue(sentinel);

    appendTo(notePath, "more\n");
    // The event may already wait on the main thread; releasing the watcher
    // must drop it before the owner goes away.
    watcher.reset();
    owner.reset();
    syncWithSentinel();
    // Getting here is the result: no count is left to check.
    SUCCEED();
}

} // namespace
} // namespace quillmar
