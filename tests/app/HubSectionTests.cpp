#include "ApplicationFixture.h"
#include "FakeNotificationService.h"
#include "HubTestServer.h"
#include "app/HubToolbar.h"
#include "app/MainMenu.h"
#include "app/MainToolbar.h"
#include "app/SectionSwitcher.h"
#include "hub/HubServerAddress.h"
#include "hub/HubService.h"
#include "hub/views/HubContentViewController.h"
#include "hub/views/HubFeedTableView.h"
#include "hub/views/HubFeedViewController.h"
#include "sidebar/outline/LeftSidebarViewController.h"
#include "storage/Settings.h"

#include <QAction>
#include <QDBusConnection>
#include <QToolButton>
#include <nlohmann/json.hpp>

namespace quillmar::test {
namespace {

using HubSectionTest = ApplicationFixture;

bool showsHub(AppDelegate& app) {
    return app.leftSidebarViewController().isHubSelected() && app.hubContentView()->isVisible() &&
           !MainWindow::installedView(app.window().mainView())->isVisible() &&
           app.currentToolbar()->objectName() == HubToolbar::identifier;
}

bool showsNotes(AppDelegate& app) {
    return !app.leftSidebarViewController().isHubSelected() && !app.hubContentView()->isVisible() &&
           MainWindow::installedView(app.window().mainView())->isVisible() &&
           app.currentToolbar() == &app.toolbar();
}

TEST_F(HubSectionTest, TheSectionOfTheLastRunComesBackOnlyWhileTheHubIsShown) {
    (void)defaults()->setObject(QString(Settings::Key::hideHub), false);
    (void)defaults()->setObject(QString(Settings::Key::recentSidebarSection), "hub");
    launch();
    EXPECT_TRUE(showsHub(app()));
    EXPECT_TRUE(window().rightView()->isHidden());
    EXPECT_FALSE(app().mainMenu().toggleSidebarRight->isEnabled());
    EXPECT_FALSE(app().mainMenu().navigateBack->isEnabled());

    // The switch in the Hub's toolbar goes back to the notes.
    SectionSwitcher* switcher = app().currentToolbar()->sectionSwitcher();
    ASSERT_NE(switcher, nullptr);
    EXPECT_EQ(switcher->selectedIndex(), 1);
    switcher->notesButton()->click();
    EXPECT_TRUE(showsNotes(app()));
    EXPECT_FALSE(window().rightView()->isHidden());
    EXPECT_EQ(app().toolbar().sectionSwitcher()->selectedIndex(), 0);
    EXPECT_EQ(defaults()->stringForKey(QString(Settings::Key::recentSidebarSection)), "notes");

    // A right pane the user hid stays hidden across a visit to the Hub.
    app().mainMenu().toggleSidebarRight->trigger();
    app().toolbar().sectionSwitcher()->hubButton()->click();
    EXPECT_TRUE(showsHub(app()));
    app().currentToolbar()->sectionSwitcher()->notesButton()->click();
    EXPECT_TRUE(showsNotes(app()));
    EXPECT_TRUE(window().rightView()->isHidden());

    // With the Hub hidden (the default) the stored section is ignored.
    app().toolbar().sectionSwitcher()->hubButton()->click();
    (void)defaults()->removeObject(QString(Settings::Key::hideHub));
    relaunch();
    EXPECT_TRUE(showsNotes(app()));
    EXPECT_FALSE(app().toolbar().contains(MainToolbar::section));
}

// The Hub enabled and pointed at a loopback server whose feed holds the
// messages 1 ... newest, all in the one category the user follows, with the
// desktop's notification service faked on the private bus.
class HubFeedSectionTest : public ApplicationFixture {
protected:
    static constexpr QLatin1StringView notificationService{"org.freedesktop.Notifications"};
    static constexpr QLatin1StringView notificationPath{"/org/freedesktop/Notifications"};

    void SetUp() override {
        ApplicationFixture::SetUp();
        server.on("messages", [this](const auto& exchange, const QUrlQuery& query) {
            respondJson(exchange, page(query));
        });
        QDBusConnection bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(bus.registerObject(QString(notificationPath), &notifications,
                                       QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService(QString(notificationService)));
        (void)defaults()->setObject(QString(Settings::Key::hideHub), false);
        (void)defaults()->setObject(QString(HubServerAddress::key), server.baseURL().toString());
        // The shared service outlives each launch; a new one starts at the
        // newest messages.
        hub().setBrowsingHistory(false);
    }

    void TearDown() override {
        ApplicationFixture::TearDown();
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(QString(notificationService));
        bus.unregisterObject(QString(notificationPath));
    }

    QByteArray page(const QUrlQuery& query) const {
        const qint64 before =
            query.hasQueryItem("before") ? query.queryItemValue("before").toLongLong() : newest + 1;
        const qint64 limit = query.queryItemValue("limit").toLongLong();
        nlohmann::json messages = nlohmann::json::array();
        qint64 last = 0;
        for (qint64 id = std::min(before - 1, newest); id >= 1 && qint64(messages.size()) < limit;
             --id) {
            messages.push_back({{"id", id},
                                {"title", "Title " + std::to_string(id)},
                                {"category", "News"},
                                {"details", "Details"},
                                {"icon", ""},
                                {"category_id", "news"},
                                {"created_at", "2026-01-01T00:00:00Z"},
                                {"expires_at", "2027-01-01T00:00:00Z"}});
            last = id;
        }
        nlohmann::json page{{"messages", messages},
                            {"has_more", last > 1},
                            {"accessible_category_ids", nlohmann::json::array({"news"})},
                            {"server_time", "2026-01-01T00:00:00Z"}};
        if (last > 1)
            page["next_cursor"] = std::to_string(last);
        return QByteArray::fromStdString(page.dump());
    }

    HubFeedViewController& feed() const {
        return app().hubContentViewController().feedViewController();
    }
    static HubService& hub() { return HubService::shared(); }
    static bool hubIsIdle() { return hub().isStarted() && !hub().isLoading(); }
    bool feedStartsWith(qint64 id) const {
        return hubIsIdle() && !feed().visibleMessages().isEmpty() &&
               feed().visibleMessages().first().id == id;
    }

    HubTestServer server;
    FakeNotificationService notifications;
    qint64 newest = 120;
};

TEST_F(HubFeedSectionTest, TheHubSectionShowsTheFeedAndPagesToAnOlderMessageOnceActive) {
    (void)defaults()->setObject(QString(Settings::Key::recentSidebarSection), "hub");
    launch();
    ASSERT_TRUE(waitUntil([&] { return feedStartsWith(120); }));
    EXPECT_TRUE(showsHub(app()));
    EXPECT_TRUE(feed().tableView()->isVisible());
    const qsizetype firstPage = hub().messages().size();
    ASSERT_LT(firstPage, 117);

    // Asked while the service is inactive, the request waits.
    hub().setActive(false);
    app().openHub(3);
    EXPECT_EQ(hub().messages().size(), firstPage);
    EXPECT_FALSE(hub().isLoading());
    EXPECT_FALSE(feed().selectedMessageID());

    // Once active, each update brings one older page until the message is
    // there, and the feed selects it.
    hub().setActive(true);
    hub().loadLatestMessages();
    ASSERT_TRUE(waitUntil([&] { return feed().selectedMessageID() == 3; }));
    EXPECT_TRUE(hub().messages().last().id <= 3);

    // A message older than every one there is pages to the end and is then
    // given up.
    app().openHub(0);
    ASSERT_TRUE(waitUntil([&] { return hubIsIdle() && !hub().hasMore(); }));
    EXPECT_EQ(hub().messages().last().id, 1);
    EXPECT_EQ(feed().selectedMessageID(), 3);
}

TEST_F(HubFeedSectionTest, NewFollowedMessagesAreNotifiedOnceAndNoneWhileTheHubIsHidden) {
    newest = 5;
    launch();
    ASSERT_TRUE(waitUntil([&] { return hubIsIdle() && hub().messages().size() == 5; }));
    EXPECT_TRUE(showsNotes(app()));

    newest = 7;
    hub().loadLatestMessages();
    ASSERT_TRUE(waitUntil([&] { return notifications.shown.size() == 2; }));
    hub().loadLatestMessages();
    ASSERT_TRUE(waitUntil([&] { return hubIsIdle() && hub().messages().size() == 7; }));
    EXPECT_EQ(notifications.shown.size(), 2);

    // A click on a notification opens the Hub at its message.
    const qsizetype clicked = notifications.shown[0].summary == "Title 6" ? 1 : 2;
    notifications.click(uint(clicked));
    ASSERT_TRUE(waitUntil([&] { return feed().selectedMessageID() == 6; }));
    EXPECT_TRUE(showsHub(app()));

    // Hidden, the Hub neither polls nor notifies; what came meanwhile is not
    // announced when it is shown again.
    Settings::setHideHub(true);
    EXPECT_FALSE(hub().isStarted());
    const qsizetype requests = server.queries("messages").size();
    newest = 9;
    Settings::setHideHub(false);
    ASSERT_TRUE(waitUntil([&] { return hubIsIdle() && hub().messages().size() == 9; }));
    EXPECT_GT(server.queries("messages").size(), requests);
    EXPECT_EQ(notifications.shown.size(), 2);
}

} // namespace
} // namespace quillmar::test
