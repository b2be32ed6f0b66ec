#include "QuillmarProcess.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmar::test {
namespace {

// Notices when any process opens the file at a path.
class OpenWatch {
public:
    explicit OpenWatch(const QString& path)
        : descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (descriptor_ < 0 ||
            ::inotify_add_watch(descriptor_, QFile::encodeName(path).constData(), IN_OPEN) < 0)
            ADD_FAILURE() << "cannot watch " << path.toStdString();
    }
    ~OpenWatch() { ::close(descriptor_); }
    bool opened() {
        alignas(inotify_event) char events[4096];
        seen_ = seen_ || ::read(descriptor_, events, sizeof events) > 0;
        return seen_;
    }

private:
    int descriptor_;
    bool seen_ = false;
};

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
    ASSERT_TRUE(waitUntil([&] { return quillmarIsRunning() || quillmar.finished(); }));
    ASSERT_TRUE(quillmarAnswers());

    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display.name());
    xdotool.setProcessEnvironment(environment);
    xdotool.start("xdotool",
                  {"search", "--sync", "--onlyvisible", "--name", "^Quillmar$", "windowfocus",
                   "--sync", "type", "--delay", "20", "typed before the end"});
    ASSERT_TRUE(xdotool.waitForFinished(hangGuardMs));
    ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    // The keys are in once quillmar answers a call made after them.
    ASSERT_TRUE(quillmarAnswers());

    ::kill(static_cast<pid_t>(quillmar.process.processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return quillmar.finished(); }));
    EXPECT_EQ(quillmar.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(home.read(".local/share/com.corvantis.Quillmar/Draft.md"), "typed before the end");
}

// A note names a device, a pipe, a file of a gigabyte and a folder as
// pictures. quillmar shows it, goes on answering, and when the desktop ends
// it, it ends normally: no read of the device fills the memory, and no read
// of the pipe waits for a writer that never comes.
TEST(Termination, ANoteWithPictureLinksToSpecialFilesStillEndsNormally) {
    TemporaryFolder home;
    const QString media = home.filePath("Documents/Quillmar/media/");
    ASSERT_TRUE(QDir().mkpath(media + "folder.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(media + "pipe.png").constData(), 0600), 0);
    {
        QFile huge(media + "huge.png");
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(1LL << 30));
    }
    const QString note = home.write("Documents/Quillmar/Links.md",
                                    "![zero](/dev/zero)\n\n![huge](media/huge.png)\n\n"
                                    "![folder](media/folder.png)\n\n![pipe](media/pipe.png)\n");
    OpenWatch pipe(media + "pipe.png");
    QuillmarProcess quillmar(home);
    quillmar.start({note});
    // The last link is looked at once the pipe has been opened.
    ASSERT_TRUE(waitUntil([&] { return pipe.opened() || quillmar.finished(); }));
    ASSERT_FALSE(quillmar.finished());
    ASSERT_TRUE(waitUntil([&] { return quillmarIsRunning() || quillmar.finished(); }));
    EXPECT_TRUE(quillmarAnswers());

    ::kill(static_cast<pid_t>(quillmar.process.processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return quillmar.finished(); }));
    EXPECT_EQ(quillmar.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quillmar.process.exitCode(), 0);
}

} // namespace
} // namespace quillmar::test
