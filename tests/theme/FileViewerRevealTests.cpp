/*
 * Checks that revealing a file asks the desktop's file manager over D-Bus when one is there, and
 * otherwise opens the containing folder through QDesktopServices. One test runs both cases in
 * order on the same item, first with no service registered and then with a fake one exported on
 * the session bus. A URL handler for the file scheme catches what would have been opened.
 */
#include "support/TestSupport.h"
#include "theme/FileViewerReveal.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QObject>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

// Stands in for the desktop's file manager on the test session's bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;

public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown.append(uris); }
};

// Receives what the desktop would open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }
};

TEST(FileViewerRevealTests, AsksTheFileManagerToShowTheItemElseOpensItsFolder) {
    OpenedUrls opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    const QUrl item = QUrl::fromLocalFile(QStringLiteral("/tmp/some folder/note.md"));

    revealInFileViewer(item);
    ASSERT_TRUE(test::waitUntil([&] { return !opened.urls.isEmpty(); }));
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/some folder"))});

    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeFileManager manager;
    // The folder case has to come first, since it depends on nobody owning this bus name yet.
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportAllSlots));
    revealInFileViewer(item);
    EXPECT_TRUE(test::waitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList{item.toString(QUrl::FullyEncoded)});
    // Still the one folder from the first call: the second request went to the file manager and
    // opened nothing more.
    EXPECT_EQ(opened.urls.size(), 1);
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

} // namespace
} // namespace quillmar

#include "FileViewerRevealTests.moc"
