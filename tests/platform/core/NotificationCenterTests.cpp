/*
 * Follows observers of a NotificationCenter from registration under an owner and a name, through
 * delivery and filtering by object, to their removal, and then across threads. A plain post runs
 * the handlers before it returns, so most tests read the outcome on the next line.
 * postOnMainThread delivers later, so the tests that use it have to wait.
 */
#include "platform/core/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using quillmar::Notification;
using quillmar::NotificationCenter;

namespace {

// Collects the notifications an owner received.
struct Recorder {
    // The handler keeps a pointer to this Recorder, so it must stay where it is while it observes.
    // As the owner is a member, the observers go away together with it.
    QObject owner;
    std::vector<Notification> received;

    // An empty object sets no filter, so posts with any object arrive.
    void observe(NotificationCenter& center, const QString& name, const QVariant& object = {}) {
        center.addObserver(
            &owner, name, [this](const Notification& note) { received.push_back(note); }, object);
    }
};

} // namespace

TEST(NotificationCenter, DeliversNameObjectAndUserInfoToObserversOfThatName) {
    NotificationCenter center;
    Recorder moved;
    Recorder other;
    moved.observe(center, "SourceListUpdated");
    other.observe(center, "SettingsChanged");

    const QUrl url("file:///notes/a.md");
    center.post("SourceListUpdated", url, {{"key", 7}});

    ASSERT_EQ(moved.received.size(), 1u);
    EXPECT_EQ(moved.received[0].name, "SourceListUpdated");
    EXPECT_EQ(moved.received[0].object.toUrl(), url);
    EXPECT_EQ(moved.received[0].userInfo.value("key").toInt(), 7);
    EXPECT_TRUE(other.received.empty());
}

TEST(NotificationCenter, ObjectFilterMatchesByIdentityOrValue) {
    NotificationCenter center;
    QObject sender;
    QObject otherSender;
    Recorder bySender;
    Recorder byUrl;
    Recorder any;
    bySender.observe(center, "FileLoadingChanged", QVariant::fromValue(&sender));
    byUrl.observe(center, "FileLoadingChanged", QUrl("file:///a.md"));
    any.observe(center, "FileLoadingChanged");

    // Sender objects are told apart by pointer, so this post reaches only the observer without a
    // filter. The URL posted below is a separate but equal value, and that is enough for a match.
    center.post("FileLoadingChanged", QVariant::fromValue(&otherSender));
    center.post("FileLoadingChanged", QVariant::fromValue(&sender));
    center.post("FileLoadingChanged", QUrl("file:///a.md"));

    EXPECT_EQ(bySender.received.size(), 1u);
    EXPECT_EQ(byUrl.received.size(), 1u);
    EXPECT_EQ(any.received.size(), 3u);
}

TEST(NotificationCenter, ObserversGoAwayWithTheirOwner) {
    NotificationCenter center;
    int calls = 0;
    auto owner = std::make_unique<QObject>();
    center.addObserver(owner.get(), "SettingsChanged", [&](const Notification&) { ++calls; });
    center.post("SettingsChanged");
    owner.reset();
    center.post("SettingsChanged");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ExplicitRemovalByNameKeepsTheOwnersOtherObservers) {
    NotificationCenter center;
    Recorder recorder;
    recorder.observe(center, "A");
    recorder.observe(center, "B");

    center.removeObserver(&recorder.owner, "A");
    center.post("A");
    center.post("B");
    ASSERT_EQ(recorder.received.size(), 1u);
    EXPECT_EQ(recorder.received[0].name, "B");

    // Without a name, all that is left of the owner's observers goes.
    center.removeObserver(&recorder.owner);
    center.post("B");
    EXPECT_EQ(recorder.received.size(), 1u);
}

// Owners leave from anywhere in the order; the others keep theirs, and an
// owner observing again is called last.
TEST(NotificationCenter, OwnersLeavingKeepTheOrderOfTheOthers) {
    NotificationCenter center;
    std::vector<std::unique_ptr<QObject>> owners;
    std::vector<int> calls;
    for (int index = 0; index < 6; ++index) {
        owners.push_back(std::make_unique<QObject>());
        center.addObserver(owners.back().get(), "Theme",
                           [&calls, index](const Notification&) { calls.push_back(index); });
    }
    // Owners leave both by destruction and by removal. Of 0 to 5, the owners 0, 3 and 5 are gone,
    // and 2 is removed and added again, which leaves 1, 4, 2.
    owners[0].reset();
    center.removeObserver(owners[3].get());
    owners[5].reset();
    center.removeObserver(owners[2].get(), "Theme");
    center.addObserver(owners[2].get(), "Theme",
                       [&calls](const Notification&) { calls.push_back(2); });
    center.post("Theme");
    EXPECT_EQ(calls, std::vector<int>({1, 4, 2}));
}

TEST(NotificationCenter, HandlerMayDestroyItsOwnerWhileBeingCalled) {
    NotificationCenter center;
    auto* owner = new QObject;
    int calls = 0;
    center.addObserver(owner, "Close", [&](const Notification&) {
        // Counted before the delete, as deleting the owner takes away the very observer whose
        // handler is running.
        ++calls;
        delete owner;
    });
    center.post("Close");
    center.post("Close");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, DeliversOnThePostingThreadAndHopsToTheMainThreadOnRequest) {
    NotificationCenter center;
    QObject owner;
    // Atomic because a handler may write on another thread than the one that reads.
    std::atomic<QThread*> syncThread = nullptr;
    std::atomic<QThread*> queuedThread = nullptr;
    center.addObserver(&owner, "Sync",
                       [&](const Notification&) { syncThread = QThread::currentThread(); });
    center.addObserver(&owner, "Queued",
                       [&](const Notification&) { queuedThread = QThread::currentThread(); });

    // A plain pointer is enough here, as join makes the worker's write visible before it is read.
    // The thread has ended by then, so the pointer is only compared, not followed.
    QThread* workerThread = nullptr;
    std::thread worker([&] {
        workerThread = QThread::currentThread();
        center.post("Sync");
        center.postOnMainThread({"Queued", {}, {}});
    });
    worker.join();

    EXPECT_EQ(syncThread.load(), workerThread);
    // The queued post needs the main thread to process events, which it has not done while it was
    // blocked in join.
    ASSERT_TRUE(quillmar::test::waitUntil([&] { return queuedThread.load() != nullptr; }));
    EXPECT_EQ(queuedThread.load(), QThread::currentThread());
}

TEST(NotificationCenter, QueuedPostOfADestroyedCenterIsDropped) {
    int calls = 0;
    QObject owner;
    {
        NotificationCenter center;
        center.addObserver(&owner, "Late", [&](const Notification&) { ++calls; });
        // Still queued when the center is destroyed at the end of this block, since no events are
        // processed in between.
        center.postOnMainThread({"Late", {}, {}});
    }
    // Qt handles events queued for a thread in the order they were posted. Once this flag is set,
    // the earlier post has had its turn, so a count of 0 means that it was dropped and not merely
    // late.
    bool flushed = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { flushed = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(quillmar::test::waitUntil([&] { return flushed; }));
    EXPECT_EQ(calls, 0);
}
