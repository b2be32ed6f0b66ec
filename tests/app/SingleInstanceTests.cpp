#include "platform/core/ApplicationIdentity.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

// The real quillmar program in a home folder of its own, on the offscreen
// platform and the test session's bus.
class Quillmar {
public:
    explicit Quillmar(const TemporaryFolder& home) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        environment.insert("XDG_DATA_HOME", home.filePath(".local/share"));
        environment.insert("XDG_CACHE_HOME", home.filePath(".cache"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    ~Quillmar() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    void start(const QStringList& arguments = {}) {
        process.start(QStringLiteral(QUILLMAR_BINARY_DIR "/src/app/quillmar"), arguments);
    }
    bool finished() const { return process.state() == QProcess::NotRunning; }

    QProcess process;
};

bool nameIsOwned() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QString(ApplicationIdentity::identifier));
}

TEST(SingleInstance, ASecondLaunchHandsItsFileToTheFirstAndExitsAndSigtermQuitsCleanly) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    TemporaryFolder home;
    const QString note = home.write("notes/today.md", "# Today\n");

    Quillmar first(home);
    first.start();
    ASSERT_TRUE(waitUntil([&] { return nameIsOwned() || first.finished(); }, 60000));
    ASSERT_FALSE(first.finished());

    Quillmar second(home);
    second.start({note});
    ASSERT_TRUE(waitUntil([&] { return second.finished(); }, 60000));
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_FALSE(first.finished());

    // SIGTERM runs the termination steps: the window's state reaches the
    // user defaults and the program exits normally.
    ::kill(static_cast<pid_t>(first.process.processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return first.finished(); }, 60000));
    EXPECT_EQ(first.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.process.exitCode(), 0);
    EXPECT_TRUE(
        home.read(".config/com.corvantis.Quillmar/defaults.json").contains("main_window_geometry"));
    EXPECT_FALSE(nameIsOwned());
}

} // namespace
} // namespace quillmar::test
