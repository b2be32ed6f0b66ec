#include "QuillmarProcess.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmar::test {
namespace {

TEST(SingleInstance, ASecondLaunchHandsItsFileToTheFirstAndExitsAndSigtermQuitsCleanly) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    TemporaryFolder home;
    const QString note = home.write("notes/today.md", "# Today\n");

    QuillmarProcess first(home);
    first.start();
    ASSERT_TRUE(waitUntil([&] { return quillmarIsRunning() || first.finished(); }));
    ASSERT_FALSE(first.finished());

    QuillmarProcess second(home);
    second.start({note});
    ASSERT_TRUE(waitUntil([&] { return second.finished(); }));
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_FALSE(first.finished());

    // SIGTERM runs the termination steps: the window's state reaches the
    // user defaults and the program exits normally.
    ::kill(static_cast<pid_t>(first.process.processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return first.finished(); }));
    EXPECT_EQ(first.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.process.exitCode(), 0);
    // The first instance opened the handed-over note: it is the item to
    // reopen next time.
    const auto defaults = nlohmann::json::parse(
        home.read(".config/com.corvantis.Quillmar/defaults.json").toStdString(), nullptr, false);
    ASSERT_TRUE(defaults.is_object());
    EXPECT_TRUE(defaults.contains("main_window_geometry"));
    EXPECT_EQ(defaults.value("recent_item", ""), note.toStdString());
    EXPECT_FALSE(quillmarIsRunning());
}

} // namespace
} // namespace quillmar::test
