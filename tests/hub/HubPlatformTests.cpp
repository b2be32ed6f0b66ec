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
    std::optional<HubAuthorizationStatus> status;
    access.authorizationStatus([&](HubAuthorizationStatus answer) { status = answer; });
    ASSERT_TRUE(waitUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, HubAuthorizationStatus::denied);

    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeNotificationService service;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(name));
    status.reset();
    access.authorizationStatus([&](HubAuthorizationStatus answer) { status = answer; });
    ASSERT_TRUE(waitUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, HubAuthorizationStatus::authorized);
    std::optional<bool> granted;
    access.requestAuthorization([&](bool answer, std::optional<long long>) { granted = answer; });
    ASSERT_TRUE(waitUntil([&] { return granted.has_value(); }));
    EXPECT_TRUE(*granted);
    EXPECT_EQ(service.queries, 2);
    bus.unregisterService(name);
    bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

TEST(HubServerAddress, DefaultsToTheBuiltInHostAndEmptySwitchesTheHubOff) {
    TemporaryFolder folder;
    UserDefaults::setStandard(std::make_shared<UserDefaults>(folder.filePath("defaults.json")));
    EXPECT_EQ(HubServerAddress::configured(), QUrl(HubServerAddress::defaultValue));
    UserDefaults::standard()->setObject(QString(HubServerAddress::key), QString());
    EXPECT_FALSE(HubServerAddress::configured());
    UserDefaults::standard()->setObject(QString(HubServerAddress::key),
                                        QStringLiteral("http://127.0.0.1:8080/v1/hub"));
    EXPECT_EQ(HubServerAddress::configured(), QUrl(QStringLiteral("http://127.0.0.1:8080/v1/hub")));
    UserDefaults::setStandard(nullptr);

    for (const char* refused :
         {"ftp://example.com/v1/hub", "file:///tmp/hub", "https://",
          "https://user:pw@example.com/v1/hub", "https://example.com/?a=b", "not a url"})
        EXPECT_FALSE(HubServerAddress::parse(QString::fromLatin1(refused))) << refused;
}

TEST(SystemHubNetworkMonitor, ReportsNothingOnceStopped) {
    SystemHubNetworkMonitor monitor;
    int reports = 0;
    monitor.start([&](bool) { ++reports; });
    monitor.stop();
    EXPECT_FALSE(waitUntil([&] { return reports > 0; }, 100));
}

TEST(Login1SleepMonitor, ReportsSleepAndWakeOnlyFromLogind) {
    QDBusConnection logind =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-logind"));
    QDBusConnection stranger =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"));
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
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
    announce(stranger, true);
    announce(logind, true);
    announce(logind, false);
    ASSERT_TRUE(waitUntil([&] { return events.size() >= 2; }));
    EXPECT_EQ(events, (QStringList{"sleep", "wake"}));
    monitor.stop();
    announce(logind, true);
    EXPECT_FALSE(waitUntil([&] { return events.size() > 2; }, 200));

    logind.unregisterService(QStringLiteral("org.freedesktop.login1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
    QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
}

} // namespace
} // namespace quillmar::test
