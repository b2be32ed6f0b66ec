/*
 * Checks the platform side of the hub: desktop notifications, the configured server address,
 * network reports and the sleep signal. The D-Bus tests play the system services themselves on the
 * session bus, under test names or on separate connections, so a session bus must be running.
 * Answers arrive asynchronously, so the tests turn the event loop with waitUntil until a result is
 * there, and then compare. To show that something does not happen, they let the loop turn once
 * more before looking.
 */
#include "FakeNotificationService.h"
#include "hub/FreedesktopHubNotificationAccess.h"
#include "hub/HubServerAddress.h"
#include "hub/Login1SleepMonitor.h"
#include "hub/SystemHubNetworkMonitor.h"
#include "platform/core/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

TEST(FreedesktopHubNotificationAccess, AllowsNotificationsWhileTheServiceAnswers) {
    const QString name = QStringLiteral("org.quillmar.test.Notifications");
    FreedesktopHubNotificationAccess access(name);
    // An empty optional means no answer yet, which keeps a missing callback apart from a denied
    // one.
    std::optional<HubAuthorizationStatus> status;
    // Nobody owns the name at this point, and the access object still answers, with denied,
    // instead of leaving the caller waiting.
    access.authorizationStatus([&](HubAuthorizationStatus answer) { status = answer; });
    ASSERT_TRUE(waitUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, HubAuthorizationStatus::denied);

    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeNotificationService service;
    // The object is registered before the name, so whoever finds the name on the bus also finds an
    // object that can answer.
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(name));
    // Without the reset the wait below would end at once on the earlier answer.
    status.reset();
    access.authorizationStatus([&](HubAuthorizationStatus answer) { status = answer; });
    ASSERT_TRUE(waitUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, HubAuthorizationStatus::authorized);
    std::optional<bool> granted;
    access.requestAuthorization([&](bool answer, std::optional<long long>) { granted = answer; });
    ASSERT_TRUE(waitUntil([&] { return granted.has_value(); }));
    EXPECT_TRUE(*granted);
    // One query belongs to the second status call and one to the request for authorization. The
    // first status call was made before the service existed and never reached it.
    EXPECT_EQ(service.queries, 2);
    bus.unregisterService(name);
    bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

// A shown message reports its click back with its payload; its text reaches
// a service that reads markup escaped, and only the first 240 characters.
TEST(FreedesktopHubNotificationAccess, ShowsMessagesAndReportsTheirClicks) {
    const QString name = QStringLiteral("org.quillmar.test.Notifications2");
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeNotificationService service;
    // With this capability the service reads the body as markup, so the body must arrive escaped.
    // The summary is still expected as written, with its b tags.
    service.capabilities.append(QStringLiteral("body-markup"));
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(name));

    FreedesktopHubNotificationAccess access(name);
    QList<QVariantMap> clicks;
    // The first delegate callback is left null, since this test looks only at clicks.
    access.setDelegate({nullptr, [&](const QVariantMap& payload) { clicks.append(payload); }});
    std::optional<HubAuthorizationStatus> status;
    access.authorizationStatus([&](HubAuthorizationStatus answer) { status = answer; });
    ASSERT_TRUE(waitUntil([&] { return status.has_value(); }));

    // The tag has 38 characters and the line break two, which leaves 200 of the 240 for the letter
    // a. The limit thus counts characters before escaping; the escaped body is longer. Carriage
    // return and line feed each become a space, hence the two spaces in the expected body.
    HubMessage message{.id = 42,
                       .categoryID = "news",
                       .title = "Release <b>2</b>",
                       .details = "<img src=\"https://tracker.test/x.png\">\r\n" +
                                  QString(300, QLatin1Char('a'))};
    access.present(message);
    // This message has no title, so its summary must fall back to the fixed text checked below.
    access.present(HubMessage{.id = 43, .categoryID = "news"});
    ASSERT_TRUE(waitUntil([&] { return service.shown.size() == 2; }));
    const auto& first = service.shown[0];
    EXPECT_EQ(first.summary, "Release <b>2</b>");
    EXPECT_EQ(first.body,
              "&lt;img src=&quot;https://tracker.test/x.png&quot;&gt;  " + QString(200, 'a'));
    EXPECT_EQ(first.appIcon, "com.corvantis.Quillmar");
    // In the desktop notification specification the action key "default" stands for a click on the
    // notification itself.
    EXPECT_EQ(first.actions.value(0), "default");
    EXPECT_EQ(first.hints.value("desktop-entry").toString(), "com.corvantis.Quillmar");
    EXPECT_EQ(service.shown[1].summary, "Untitled message");

    // Notifications answer with ids 1 and 2; an unknown id is not ours.
    // The ids arrive with the asynchronous replies, so the click is repeated
    // until the first one is known.
    service.click(7);
    ASSERT_TRUE(waitUntil([&] {
        service.click(1);
        return !clicks.isEmpty();
    }));
    // The repeated clicks may have been reported more than once, so the payload is checked in each
    // report and their number is left open.
    for (const QVariantMap& click : clicks) {
        EXPECT_EQ(click.value("message_id").toLongLong(), 42);
        EXPECT_EQ(click.value("category_id").toString(), "news");
    }
    bus.unregisterService(name);
    bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

TEST(HubServerAddress, DefaultsToTheBuiltInHostAndEmptySwitchesTheHubOff) {
    TemporaryFolder folder;
    // The shared defaults are replaced by a file in a temporary folder, so the test neither reads
    // nor changes the settings of the user running it.
    UserDefaults::setStandard(std::make_shared<UserDefaults>(folder.filePath("defaults.json")));
    EXPECT_EQ(HubServerAddress::configured(), QUrl(HubServerAddress::defaultValue));
    // A stored empty string is not the same as no value: with no value the built-in address
    // applies, while the empty one yields no address at all.
    UserDefaults::standard()->setObject(QString(HubServerAddress::key), QString());
    EXPECT_FALSE(HubServerAddress::configured());
    UserDefaults::standard()->setObject(QString(HubServerAddress::key),
                                        QStringLiteral("http://127.0.0.1:8080/v1/hub"));
    EXPECT_EQ(HubServerAddress::configured(), QUrl(QStringLiteral("http://127.0.0.1:8080/v1/hub")));
    // The shared defaults must not go on pointing into the folder, which ends with this test.
    UserDefaults::setStandard(nullptr);

    // Each entry breaks one rule: a scheme other than http or https, a missing host, a user name
    // with password, a query, or text that is no absolute address.
    for (const char* refused :
         {"ftp://example.com/v1/hub", "file:///tmp/hub", "https://",
          "https://user:pw@example.com/v1/hub", "https://example.com/?a=b", "not a url"})
        EXPECT_FALSE(HubServerAddress::parse(QString::fromLatin1(refused))) << refused;
}

TEST(SystemHubNetworkMonitor, ReportsNothingOnceStopped) {
    SystemHubNetworkMonitor monitor;
    int reports = 0;
    // No event loop turn lies between start and stop, so a report already queued by start must be
    // dropped when its turn comes.
    monitor.start([&](bool) { ++reports; });
    monitor.stop();
    // The first report comes on the next turn of the event loop.
    ASSERT_TRUE(waitForNextTurn());
    EXPECT_EQ(reports, 0);
}

TEST(Login1SleepMonitor, ReportsSleepAndWakeOnlyFromLogind) {
    // Each named connection has its own unique sender name on the bus. That lets one process act
    // both as logind and as a program that only imitates its signal.
    QDBusConnection logind =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-logind"));
    QDBusConnection stranger =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"));
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    // The argument of PrepareForSleep is true just before the system sleeps and false once it has
    // woken.
    const auto announce = [](QDBusConnection& bus, bool sleeping) {
        QDBusMessage message = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
        message << sleeping;
        bus.send(message);
    };

    Login1SleepMonitor monitor(QDBusConnection::sessionBus());
    QStringList events;
    monitor.start([&] { events.append("sleep"); }, [&] { events.append("wake"); });
    // Hears what the stopped monitor would hear, at the same time.
    Login1SleepMonitor witness(QDBusConnection::sessionBus());
    int witnessed = 0;
    witness.start([&] { ++witnessed; }, [&] { ++witnessed; });
    // Path, interface and signal name equal the real ones and only the sender differs. If the
    // monitor took this signal, the list below would begin with two sleeps.
    announce(stranger, true);
    announce(logind, true);
    announce(logind, false);
    ASSERT_TRUE(waitUntil([&] { return events.size() >= 2; }));
    EXPECT_EQ(events, (QStringList{"sleep", "wake"}));
    monitor.stop();
    announce(logind, true);
    // The witness counts sleep, wake and the second sleep, all from logind, which makes three.
    // Once it has heard the last one, the signal has surely been delivered, so silence from the
    // stopped monitor means something.
    ASSERT_TRUE(waitUntil([&] { return witnessed == 3; }));
    ASSERT_TRUE(waitForNextTurn());
    EXPECT_EQ(events, (QStringList{"sleep", "wake"}));

    logind.unregisterService(QStringLiteral("org.freedesktop.login1"));
    // Qt keeps a named connection open under its name until it is disconnected by that name.
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
    QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
}

} // namespace
} // namespace quillmar::test
