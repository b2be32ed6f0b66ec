#include "platform/core/OpenSslCleanup.h"
#include "support/VirtualDisplay.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

constexpr char childMarker[] = "QUILLMAR_XVFB_TEST_CHILD";

// Starts a private X server and runs this program again on it, with the xcb
// platform; answers the child's exit code.
int runOnVirtualDisplay(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Every machine that runs the tests has both (scripts/install-deps.sh).
    for (const char* tool : {"Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "%s is not installed\n", tool);
            return 1;
        }
    }
    quillmar::test::VirtualDisplay display;
    if (display.name().isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QString::fromLatin1(childMarker), QStringLiteral("1"));
    // Qt's plain X11 key tables on every machine, whatever desktop the tests
    // run from.
    for (const char* desktop :
         {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
          "GNOME_DESKTOP_SESSION_ID", "QT_QPA_PLATFORMTHEME"})
        environment.remove(QString::fromLatin1(desktop));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), application.arguments().mid(1));
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
        return 1;
    return child.exitCode();
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet(childMarker))
        return runOnVirtualDisplay(argc, argv);
    quillmar::leaveOpenSslCleanupToProcessExit();
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
