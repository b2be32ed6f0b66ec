#include "QuillmarProcess.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

#include <QStandardPaths>
#include <csignal>
#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

// A person types into the draft quillmar starts with, and the desktop ends
// the program before the draft's own save delay has passed: the text is kept.
TEST(Termination, SigtermWritesWhatWasTypedJustBefore) {
    // Every machine that runs the tests has both (scripts/install-deps.sh).
    ASSERT_FALSE(QStandardPaths::findExecutable("Xvfb").isEmpty()) << "Xvfb is not installed";
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty());
    TemporaryFolder home;
    QuillmarProcess quillmar(home);
    quillmar.useDisplay(display.name());
    quillmar.start();
    ASSERT_TRUE(waitUntil([&] { return quillmarIsRunning() || quillmar.finished(); }, 60000));
    ASSERT_TRUE(quillmarAnswers());

    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display.name());
    xdotool.setProcessEnvironment(environment);
    xdotool.start("xdotool",
                  {"search", "--sync", "--onlyvisible", "--name", "^Quillmar$", "windowfocus",
                   "--sync", "type", "--delay", "20", "typed before the end"});
    ASSERT_TRUE(xdotool.waitForFinished(30000));
    ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    // The keys are in once quillmar answers a call made after them.
    ASSERT_TRUE(quillmarAnswers());

    ::kill(static_cast<pid_t>(quillmar.process.processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return quillmar.finished(); }, 60000));
    EXPECT_EQ(quillmar.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(home.read(".local/share/com.corvantis.Quillmar/Draft.md"), "typed before the end");
}

} // namespace
} // namespace quillmar::test
