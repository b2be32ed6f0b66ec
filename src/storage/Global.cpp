#include "storage/Global.h"

#include "platform/core/UserDefaults.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <chrono>

namespace quillmar {

namespace {

// Runs work at once on the main thread; called elsewhere, queues it there and
// returns.
void runOnMainThread(std::function<void()> work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (QThread::currentThread() == application->thread()) {
        work();
    } else {
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
    }
}

} // namespace

void Global::copyToPasteboard(const QString& text) {
    // setText leaves plain text as the only content: whatever was there is gone.
    runOnMainThread([text] { QGuiApplication::clipboard()->setText(text); });
}

void Global::runOnMain(double delaySeconds, std::function<void()> operation) {
    // The deadline counts from now, in whole nanoseconds of the delay.
    const QDeadlineTimer deadline(
        std::chrono::nanoseconds(static_cast<qint64>(std::max(0.0, delaySeconds) * 1e9)),
        Qt::PreciseTimer);
    runOnMainThread([deadline, operation = std::move(operation)]() mutable {
        // Rounded up to the timer's milliseconds so it never runs early; a
        // zero delay is still queued behind the current work.
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(
            std::chrono::nanoseconds(deadline.remainingTimeNSecs()));
        QTimer::singleShot(remaining, Qt::PreciseTimer, QCoreApplication::instance(),
                           std::move(operation));
    });
}

void Global::crashReportOptions(CrashReportOptions& options) {
    options.dataSourceName =
        UserDefaults::standard()->stringForKey(crashReportAddressKey).value_or(QString());
    options.asyncStackTraces = true;
    options.automaticSessionTracking = true;
    options.attachStackTraceToEveryEvent = false;
    options.appHangTracking = false;
}

} // namespace quillmar
