#include "LoopbackHttpServer.h"
#include "app/shell/AppUpdateStatus.h"
#include "app/shell/AppUpdater.h"
#include "app/shell/UpdateFeed.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace quillmar::test {

namespace {

using namespace std::chrono_literals;

// Counts "QuillmarUpdateStatusDidChange" and starts and ends with nothing
// pending in the shared status.
class UpdateStatusTest : public testing::Test {
protected:
    UpdateStatusTest() {
        AppUpdateStatus::shared().clear();
        NotificationCenter::defaultCenter().addObserver(
            &observer, notifications::updateStatusDidChange,
            [this](const Notification& notification) {
                ++posts;
                EXPECT_EQ(notification.object.value<QObject*>(), &AppUpdateStatus::shared());
            });
    }
    ~UpdateStatusTest() override {
        NotificationCenter::defaultCenter().removeObserver(&observer);
        AppUpdateStatus::shared().clear();
    }

    int posts = 0;
    QObject observer;
};

TEST_F(UpdateStatusTest, PostsOnEveryRealChangeOnly) {
    auto& status = AppUpdateStatus::shared();
    status.clear();
    EXPECT_EQ(posts, 0);

    status.markReady("2.0", [] {});
    EXPECT_EQ(status.readyVersion(), "2.0");
    EXPECT_EQ(posts, 1);
    status.markReady("2.1", [] {});
    EXPECT_EQ(status.readyVersion(), "2.1");
    EXPECT_EQ(posts, 2);

    status.clear();
    EXPECT_FALSE(status.readyVersion());
    EXPECT_FALSE(status.installHandler());
    EXPECT_EQ(posts, 3);
    status.clear();
    EXPECT_EQ(posts, 3);
}

TEST_F(UpdateStatusTest, InstallRunsTheHandlerOnlyWhileAnUpdateIsPending) {
    auto& status = AppUpdateStatus::shared();
    int installs = 0;
    status.install();
    status.markReady("2.0", [&] { ++installs; });
    status.install();
    EXPECT_EQ(installs, 1);
    status.clear();
    status.install();
    EXPECT_EQ(installs, 1);
}

TEST(UpdateFeedTest, ReadsReleasesAndRejectsAnythingElse) {
    struct Case {
        const char* name;
        QByteArray document;
        bool valid;
    };
    const Case cases[] = {
        {"release", R"({"version": "1.4.2", "url": "https://example.org/get"})", true},
        {"extra fields", R"({"version": "3", "url": "https://example.org/", "notes": 1})", true},
        {"plain http link", R"({"version": "3", "url": "http://example.org/get"})", false},
        {"suffix", R"({"version": "1.4-beta", "url": "https://example.org/get"})", false},
        {"numeric version", R"({"version": 1.4, "url": "https://example.org/get"})", false},
        {"no url", R"({"version": "1.4"})", false},
        {"script link", R"x({"version": "1.4", "url": "javascript:alert(1)"})x", false},
        {"file link", R"({"version": "1.4", "url": "file:///etc/passwd"})", false},
        {"array", R"([{"version": "1.4", "url": "https://example.org/get"}])", false},
        {"truncated", R"({"version": "1.4", "url": "https://exa)", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        const auto release = UpdateFeed::parse(c.document);
        EXPECT_EQ(release.has_value(), c.valid) << c.name;
        if (!release) {
            EXPECT_FALSE(release.error().isEmpty()) << c.name;
        }
    }
    const auto release =
        UpdateFeed::parse(R"({"version": "1.4.2", "url": "https://example.org/get"})");
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, "1.4.2");
    EXPECT_EQ(release->versionNumber, QVersionNumber(1, 4, 2));
    EXPECT_EQ(release->downloadUrl, QUrl("https://example.org/get"));
}

TEST(UpdateFeedTest, AcceptsOnlyHttpsAddressesWithAHostOrLoopbackHttp) {
    EXPECT_TRUE(UpdateFeed::parseAddress(" https://example.org/feed.json?channel=stable "));
    EXPECT_TRUE(UpdateFeed::parseAddress("http://127.0.0.1:8080/feed"));
    EXPECT_TRUE(UpdateFeed::parseAddress("http://[::1]:8080/feed"));
    EXPECT_TRUE(UpdateFeed::parseAddress("http://localhost/feed"));
    EXPECT_FALSE(UpdateFeed::parseAddress("http://example.org/feed"));
    EXPECT_FALSE(UpdateFeed::parseAddress("http://192.168.1.2/feed"));
    EXPECT_FALSE(UpdateFeed::parseAddress(""));
    EXPECT_FALSE(UpdateFeed::parseAddress("ftp://example.org/feed"));
    EXPECT_FALSE(UpdateFeed::parseAddress("https:///feed"));
    EXPECT_FALSE(UpdateFeed::parseAddress("https://user:secret@example.org/feed"));
}

// A feed served on 127.0.0.1, user defaults of the test's own and an updater
// that believes it runs release 1.5.
class AppUpdaterTest : public UpdateStatusTest {
protected:
    AppUpdaterTest() {
        UserDefaults::setStandard(
            std::make_shared<UserDefaults>(folder.filePath(QStringLiteral("defaults.json"))));
    }
    ~AppUpdaterTest() override { UserDefaults::setStandard(nullptr); }

    void useFeed(const QString& address) {
        ASSERT_TRUE(UserDefaults::standard()->setObject(UpdateFeed::key, address));
    }
    void useLoopbackFeed() { useFeed(QString::fromUtf8(server.baseUrl()) + "/feed.json"); }

    std::unique_ptr<AppUpdater>
    makeUpdater(std::chrono::milliseconds timeout = std::chrono::milliseconds(hangGuardMs)) {
        return std::make_unique<AppUpdater>(
            AppUpdater::Options{.currentVersion = QVersionNumber(1, 5),
                                .openDownload = [this](const QUrl& url) { opened.push_back(url); },
                                .transferTimeout = timeout});
    }

    // Runs one check and waits for its end.
    void check(AppUpdater& updater) {
        const size_t before = server.requests().size();
        updater.checkForUpdatesInBackground();
        ASSERT_TRUE(waitUntil([&] { return server.requests().size() > before; }));
        ASSERT_TRUE(waitUntil([&] { return !updater.isChecking(); }));
    }

    int status = 200;
    QByteArray body = R"({"version": "2.0", "url": "https://example.org/get"})";
    bool answer = true;
    LoopbackHttpServer server{
        [this](const std::shared_ptr<LoopbackHttpServer::Exchange>& exchange) {
            if (answer)
                exchange->respond(status, "application/json", body);
        }};
    std::vector<QUrl> opened;
    TemporaryFolder folder;
};

TEST_F(AppUpdaterTest, NewerReleaseBecomesReadyAndInstallOpensItsDownloadLink) {
    useLoopbackFeed();
    const auto updater = makeUpdater();
    ASSERT_TRUE(updater->start());
    check(*updater);

    EXPECT_EQ(server.requests().back().method, "GET");
    EXPECT_EQ(server.requests().back().path, "/feed.json");
    EXPECT_EQ(AppUpdateStatus::shared().readyVersion(), "2.0");
    EXPECT_EQ(posts, 1);
    AppUpdateStatus::shared().install();
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://example.org/get")});
}

TEST_F(AppUpdaterTest, CycleWithoutNewerReleaseClearsThePendingUpdate) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"same release", 200, R"({"version": "1.5.0", "url": "https://example.org/get"})"},
        {"older release", 200, R"({"version": "1.4.9", "url": "https://example.org/get"})"},
        {"server error", 500, R"({"version": "2.0", "url": "https://example.org/get"})"},
        {"unreadable feed", 200, "<html>moved</html>"},
    };
    useLoopbackFeed();
    const auto updater = makeUpdater();
    ASSERT_TRUE(updater->start());
    for (const Case& c : cases) {
        status = 200;
        body = R"({"version": "2.0", "url": "https://example.org/get"})";
        check(*updater);
        ASSERT_EQ(AppUpdateStatus::shared().readyVersion(), "2.0") << c.name;
        const int before = posts;

        status = c.status;
        body = c.body;
        check(*updater);
        EXPECT_FALSE(AppUpdateStatus::shared().readyVersion()) << c.name;
        EXPECT_EQ(posts, before + 1) << c.name;
    }
}

// The feed is a few hundred bytes: one that goes on past a few MiB is not
// read, however good its beginning.
TEST_F(AppUpdaterTest, AFeedLargerThanItsBoundFailsTheCheckAndSaysSo) {
    body += QByteArray(4 << 20, ' ');
    useLoopbackFeed();
    const auto updater = makeUpdater();
    ASSERT_TRUE(updater->start());
    testing::internal::CaptureStdout();
    check(*updater);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(AppUpdateStatus::shared().readyVersion());
    EXPECT_NE(log.find("Update check failed: The answer was larger than 4 MiB, so it was not "
                       "read further."),
              std::string::npos)
        << log;
}

TEST_F(AppUpdaterTest, CycleWithNothingPendingAndNothingNewerPostsNothing) {
    body = R"({"version": "1.5", "url": "https://example.org/get"})";
    useLoopbackFeed();
    const auto updater = makeUpdater();
    ASSERT_TRUE(updater->start());
    check(*updater);
    EXPECT_EQ(posts, 0);
}

TEST_F(AppUpdaterTest, DoesNotStartOrCheckWithoutAUsableFeed) {
    const auto updater = makeUpdater();
    EXPECT_FALSE(updater->start()); // the default feed is empty: updates are off
    updater->checkForUpdates();
    EXPECT_FALSE(updater->isChecking());

    useFeed("ftp://127.0.0.1/feed.json");
    EXPECT_FALSE(updater->start());
    useFeed("");
    EXPECT_FALSE(updater->start());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AppUpdaterTest, ChecksOnTheScheduleWhileAutomaticChecksAreOn) {
    useLoopbackFeed();
    const auto updater = makeUpdater();
    updater->setUpdateCheckInterval(5ms);
    updater->setAutomaticallyChecksForUpdates(true);
    ASSERT_TRUE(updater->start());
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() >= 3; }));

    updater->setAutomaticallyChecksForUpdates(false);
    ASSERT_TRUE(waitUntil([&] { return !updater->isChecking(); }));
    const size_t checks = server.requests().size();
    check(*updater); // the explicit check still runs and is the only one
    EXPECT_EQ(server.requests().size(), checks + 1);
}

TEST_F(AppUpdaterTest, RunsOneCheckAtATimeAndEndsOneThatGetsNoAnswer) {
    answer = false;
    useLoopbackFeed();
    const auto updater = makeUpdater(50ms);
    ASSERT_TRUE(updater->start());
    AppUpdateStatus::shared().markReady("2.0", [] {});
    updater->checkForUpdatesInBackground();
    updater->checkForUpdates();
    // The reply starts its request, and its time-out, from a queued call: that
    // call alone runs, then the request is taken in before any timer of this
    // thread can fire, however long a busy machine takes to send it.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(server.receiveRequestBlocking(hangGuardMs));
    ASSERT_TRUE(waitUntil([&] { return !updater->isChecking(); }));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(AppUpdateStatus::shared().readyVersion());
}

TEST_F(AppUpdaterTest, UpdaterDestroyedDuringACheckEndsItUnheard) {
    answer = false;
    useLoopbackFeed();
    auto updater = makeUpdater();
    ASSERT_TRUE(updater->start());
    AppUpdateStatus::shared().markReady("2.0", [] {});
    updater->checkForUpdatesInBackground();
    ASSERT_TRUE(waitUntil([&] { return !server.requests().empty(); }));
    updater.reset();
    EXPECT_EQ(AppUpdateStatus::shared().readyVersion(), "2.0");
}

} // namespace

} // namespace quillmar::test
