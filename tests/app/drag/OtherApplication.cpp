/*
 * Starts the test executable again as a child process, marked by an environment variable that
 * isThisProcess looks for, and lets the child show a window until it is killed.
 */
#include "OtherApplication.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace quillmar::test {

namespace {

constexpr char marker[] = "QUILLMAR_TEST_OTHER_APPLICATION";

} // namespace

OtherApplication::~OtherApplication() {
    // The wait keeps process_ from being destroyed while its child still runs.
    process_.kill();
    process_.waitForFinished();
}

bool OtherApplication::takeFocus() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set only in the child's copy of the environment, so isThisProcess stays false here.
    environment.insert(QString::fromLatin1(marker), QStringLiteral("1"));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(QCoreApplication::applicationFilePath(), {});
    return process_.waitForStarted(hangGuardMs) &&
           waitUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; });
}

bool OtherApplication::isThisProcess() {
    return qEnvironmentVariableIsSet(marker);
}

int OtherApplication::run(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Other program"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // On a 1920 by 1080 screen at the origin, right() is 1919, so the window spans x 1849 to 1908.
    window.setGeometry(screen.right() - 70, screen.bottom() - 70, 60, 60);
    window.show();
    return application.exec();
}

} // namespace quillmar::test
