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
#include "hub/views/HubFeedCellView.h"
#include "hub/views/HubFeedTableView.h"
#include "hub/views/HubFeedViewController.h"
#include "hub/views/HubMessagePopoverViewController.h"
#include "hub/views/HubMessageTitleField.h"
#include "hub/views/HubNavigationCellView.h"
#include "hub/views/HubPopover.h"
#include "sidebar/outline/LeftSidebarViewController.h"
#include "storage/Settings.h"

#include <QAccessible>
#include <QAction>
#include <QDBusConnection>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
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
            if (links.contains(id))
                messages.back()["link"] = links.value(id).toStdString();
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
    QMap<qint64, QString> links;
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

// The part of the window's image under a widget's rectangle.
QImage grabOf(QWidget& window, const QWidget& widget, const QRect& rect) {
    return window.grab(QRect(widget.mapTo(&window, rect.topLeft()), rect.size())).toImage();
}

bool isOneColour(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
        }
    }
    return true;
}

TEST_F(HubFeedSectionTest, EachNavigationRowDrawsItsNameOnce) {
    server.on("categories", [](const auto& exchange, const QUrlQuery&) {
        respondJson(exchange, categoriesJson({{"news", "News", "", 0}, {"tips", "Tips", "", 0}}));
    });
    (void)defaults()->setObject(QString(Settings::Key::recentSidebarSection), "hub");
    launch();
    auto* outline = window().findChild<QTreeView*>(QStringLiteral("hubNavigationOutline"));
    ASSERT_NE(outline, nullptr);
    const auto categoryRow = [&](int row) {
        return outline->model()->index(row, 0, outline->model()->index(0, 0));
    };
    ASSERT_TRUE(waitUntil([&] {
        return outline->isVisible() &&
               outline->model()->rowCount(outline->model()->index(0, 0)) == 2;
    }));

    // The row of "Tips", not selected: with its cell's title hidden nothing of
    // the name is left, so the cell's title is the only text drawn.
    const QModelIndex tips = categoryRow(1);
    auto* cell = qobject_cast<HubNavigationCellView*>(outline->indexWidget(tips));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->titleLabel()->text(), "Tips");
    const QRect rect = outline->visualRect(tips);
    EXPECT_FALSE(isOneColour(grabOf(window(), *outline->viewport(), rect)));
    cell->titleLabel()->hide();
    EXPECT_TRUE(isOneColour(grabOf(window(), *outline->viewport(), rect)));
    cell->titleLabel()->show();
    EXPECT_EQ(tips.data(Qt::AccessibleTextRole).toString(), "Tips");
}

TEST_F(HubFeedSectionTest, ALinkedTitleInTheMessagePopoverOpensOnlyOnAWholeSingleClick) {
    newest = 2;
    links[2] = QStringLiteral("https://example.com/two");
    (void)defaults()->setObject(QString(Settings::Key::recentSidebarSection), "hub");
    launch();
    ASSERT_TRUE(waitUntil([&] { return feedStartsWith(2); }));
    QList<QUrl> opened;
    feed().openMessageURL = [&](const QUrl& url) { opened.append(url); };
    const auto openPopover = [&](int row) -> HubMessageTitleField* {
        QTest::mouseClick(feed().cellAtRow(row)->previewLabel(), Qt::LeftButton);
        if (!waitUntil(
                [&] { return feed().messagePopover() && feed().messagePopover()->isShown(); }))
            return nullptr;
        return feed().popoverController()->titleLabel();
    };

    HubMessageTitleField* title = openPopover(0);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Title 2");
    EXPECT_EQ(title->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(title->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(title)->role(), QAccessible::Link);

    // Pressed on the title and released outside it: nothing is armed.
    const QPoint outside(title->width() + 20, title->height() + 20);
    QTest::mousePress(title, Qt::LeftButton, {}, title->rect().center());
    QTest::mouseMove(title, outside);
    QTest::mouseRelease(title, Qt::LeftButton, {}, outside);
    EXPECT_FALSE(title->isLinkOpenPending());
    // A double click (press, release, double-click press, release): the
    // second press takes back what the first click armed.
    QTest::mouseClick(title, Qt::LeftButton);
    EXPECT_TRUE(title->isLinkOpenPending());
    QTest::mouseDClick(title, Qt::LeftButton);
    QTest::mouseRelease(title, Qt::LeftButton);
    EXPECT_FALSE(title->isLinkOpenPending());
    EXPECT_TRUE(opened.isEmpty());

    // One whole click opens the link once, after the double-click interval,
    // and the popover closes.
    QTest::mouseClick(title, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.com/two")});
    ASSERT_TRUE(waitUntil([&] { return feed().messagePopover() == nullptr; }));

    // Without a link the title is plain text that can be selected.
    HubMessageTitleField* plain = openPopover(1);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->text(), "Title 1");
    EXPECT_TRUE(plain->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(plain)->role(), QAccessible::StaticText);
    EXPECT_FALSE(plain->accessibilityPerformPress());
    EXPECT_EQ(opened.size(), 1);
}

} // namespace
} // namespace quillmar::test
