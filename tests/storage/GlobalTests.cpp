/*
 * Checks copying to the clipboard, delayed calls on the main thread and the settings for crash
 * reports. The thread that runs the tests acts as the main thread, so work posted to it stays
 * pending until the test waits in waitUntil. Tests with a worker join it first and then wait for
 * the posted work. Clipboard and standard defaults are shared by the whole process, so a test sets
 * them before relying on them.
 */
#include "platform/core/UserDefaults.h"
#include "storage/Global.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace quillmar {
namespace {

using test::waitUntil;

QString clipboardText() {
    return QGuiApplication::clipboard()->text();
}

TEST(GlobalPasteboard, CopyFromAWorkerThreadChangesTheClipboardOnTheMainThread) {
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    Qt::HANDLE changedOn = nullptr;
    // Connected without a context object, the lambda runs on the thread that emits dataChanged, so
    // changedOn shows where the change was made.
    const auto connection = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged,
                                             [&] { changedOn = QThread::currentThreadId(); });

    std::thread worker([] { Global::copyToPasteboard(QStringLiteral("copied")); });
    worker.join();
    // The copy waits for the main thread's next turn.
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));

    ASSERT_TRUE(waitUntil([] { return clipboardText() == QStringLiteral("copied"); }));
    EXPECT_EQ(changedOn, QThread::currentThreadId());
    QObject::disconnect(connection);
}

TEST(GlobalPasteboard, CopyingEmptyTextReplacesWhatWasThere) {
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    Global::copyToPasteboard(QString());
    // Called on the main thread, the copy is done on return, with no waiting.
    EXPECT_TRUE(clipboardText().isEmpty());
    // An empty copy still leaves a text entry, not a clipboard without formats.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(),
              QStringList{QStringLiteral("text/plain")});
}

TEST(GlobalRunOnMain, ZeroDelayRunsAfterTheCurrentWork) {
    bool ran = false;
    Global::runOnMain(0, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(waitUntil([&] { return ran; }));
}

TEST(GlobalRunOnMain, RunsOnTheMainThreadNotBeforeTheDelay) {
    Qt::HANDLE ranOn = nullptr;
    qint64 elapsed = -1;
    QElapsedTimer timer;
    timer.start();
    std::thread worker([&] {
        Global::runOnMain(0.05, [&] {
            ranOn = QThread::currentThreadId();
            elapsed = timer.elapsed();
        });
    });
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return ranOn != nullptr; }));
    EXPECT_EQ(ranOn, QThread::currentThreadId());
    // The delay is in seconds: 0.05 is 50 ms. There is no upper bound, as a busy machine may run
    // the call late.
    EXPECT_GE(elapsed, 50);
}

TEST(GlobalCrashReport, OptionsKeepTheReporterOffUntilAnAddressIsSet) {
    test::TemporaryFolder folder;
    UserDefaults::setStandard(
        std::make_shared<UserDefaults>(folder.filePath(QStringLiteral("defaults.json"))));

    CrashReportOptions options;
    Global::crashReportOptions(options);
    EXPECT_TRUE(options.dataSourceName.isEmpty());
    EXPECT_TRUE(options.asyncStackTraces);
    EXPECT_TRUE(options.automaticSessionTracking);
    EXPECT_FALSE(options.attachStackTraceToEveryEvent);
    EXPECT_FALSE(options.appHangTracking);

    const QString address =
        QStringLiteral("https://0123456789abcdef0123456789abcdef@reports.example/7");
    ASSERT_TRUE(UserDefaults::standard()->setObject(Global::crashReportAddressKey, address));
    // The defaults are read again at each call, so the address just stored reaches the same
    // options object.
    Global::crashReportOptions(options);
    EXPECT_EQ(options.dataSourceName, address);
    UserDefaults::setStandard(nullptr);
}

} // namespace
} // namespace quillmar
