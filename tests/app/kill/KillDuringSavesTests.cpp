#include "QuillmarProcess.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace quillmar::test {
namespace {

// The temporary files of saves in folder, as the atomic writer names them.
QStringList saveTemporaries(const QString& folder) {
    return QDir(folder).entryList({"*.write-*"}, QDir::Files | QDir::Hidden | QDir::System);
}

// Waits until a save in folder creates its temporary file: true at that
// moment, false when none comes in time. meanwhile runs between looks.
bool waitForASaveToBegin(const QString& folder, int timeoutMs,
                         const std::function<void()>& meanwhile) {
    const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0 || ::inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_CREATE) < 0) {
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    bool began = false;
    while (!began && timer.elapsed() < timeoutMs) {
        meanwhile();
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) {
            continue;
        }
        alignas(inotify_event) char buffer[4096];
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && QByteArray(event->name).contains(".write-")) {
                began = true;
            }
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(fd);
    return began;
}

// What a person does in the window: click into the note, then type a letter
// and save, over and over.
QProcess* startTypingAndSaving(const QString& display) {
    auto* xdotool = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    xdotool->setProcessEnvironment(environment);
    QStringList arguments{"search",      "--sync", "--onlyvisible", "--name",   "^Quillmar$",
                          "windowfocus", "--sync", "mousemove",     "--window", "%1",
                          "700",         "300",    "click",         "1",        "key",
                          "--delay",     "20"};
    for (int save = 0; save < 200; ++save) {
        arguments << "x"
                  << "ctrl+s";
    }
    xdotool->start("xdotool", arguments);
    return xdotool;
}

void setAge(const QString& path, int seconds) {
    struct timeval times[2]{};
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

// quillmar is killed the moment a save of the open note begins, a hundred
// times; each next launch finds the note as it was before a save or after
// it, and removes what the killed save left behind once it is old enough to
// belong to no save under way (here the test ages it instead of waiting).
TEST(KillDuringSaves, TheNoteStaysWholeAndARelaunchLeavesNoTemporaryFile) {
    ASSERT_FALSE(QStandardPaths::findExecutable("Xvfb").isEmpty()) << "Xvfb is not installed";
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty());
    TemporaryFolder home;
    // Long enough that writing and flushing it takes a while.
    QByteArray text;
    for (int line = 0; line < 40000; ++line) {
        text += "line " + QByteArray::number(line) + " of the note\n";
    }
    text += "END\n";
    const QString note = home.write("Documents/Quillmar/Long.md", text);
    const QString folder = QFileInfo(note).absolutePath();
    const auto launch = [&](QuillmarProcess& quillmar) {
        quillmar.useDisplay(display.name());
        quillmar.start({note});
        ASSERT_TRUE(waitUntil([&] { return quillmarIsRunning() || quillmar.finished(); }, 60000));
        ASSERT_TRUE(quillmarAnswers());
    };

    int interrupted = 0;
    for (int run = 0; run < 100; ++run) {
        const QByteArray before = home.read("Documents/Quillmar/Long.md");
        QuillmarProcess quillmar(home);
        launch(quillmar);
        // Listing the notes folder at launch removed what the last kill left.
        ASSERT_TRUE(waitUntil([&] { return saveTemporaries(folder).isEmpty(); }, 30000))
            << "run " << run << ": " << saveTemporaries(folder).join(", ").toStdString();

        // A busy machine may show the note only after a round of typing has
        // ended, its keys spent elsewhere: the typing starts again, with its
        // click into the text, until a save of the note begins.
        std::unique_ptr<QProcess> typing;
        const bool began = waitForASaveToBegin(folder, 300000, [&] {
            if (!typing || typing->waitForFinished(0) || typing->state() == QProcess::NotRunning) {
                typing.reset(startTypingAndSaving(display.name()));
            }
        });
        ::kill(pid_t(quillmar.process.processId()), SIGKILL);
        ASSERT_TRUE(quillmar.process.waitForFinished(30000));
        typing->kill();
        typing->waitForFinished();
        ASSERT_TRUE(began) << "run " << run << ": no save began";
        ASSERT_TRUE(waitUntil([] { return !quillmarIsRunning(); }, 30000));

        const QByteArray after = home.read("Documents/Quillmar/Long.md");
        QByteArray withoutTyping = after;
        withoutTyping.replace("x", "");
        ASSERT_EQ(withoutTyping, QByteArray(before).replace("x", "")) << "run " << run;
        ASSERT_GE(after.size(), before.size()) << "run " << run;
        for (const QString& left : saveTemporaries(folder)) {
            struct stat status {};
            ASSERT_EQ(::stat(QFile::encodeName(folder + "/" + left).constData(), &status), 0);
            // Nobody else could read what the save was writing. A kill right
            // after the new version was swapped in leaves the version it
            // displaced under the temporary name, with the note's own
            // permissions: a whole earlier version, nothing new.
            if ((status.st_mode & 0777) != 0600u) {
                QFile displaced(folder + "/" + left);
                ASSERT_TRUE(displaced.open(QIODevice::ReadOnly));
                EXPECT_EQ(displaced.readAll().replace("x", ""), QByteArray(before).replace("x", ""))
                    << left.toStdString();
            }
            setAge(folder + "/" + left, 120);
            ++interrupted;
        }
    }
    EXPECT_GT(interrupted, 0) << "no kill landed inside a save";
    RecordProperty("interruptedSaves", interrupted);

    QuillmarProcess relaunched(home);
    launch(relaunched);
    EXPECT_TRUE(waitUntil([&] { return saveTemporaries(folder).isEmpty(); }, 30000));
    const QByteArray last = home.read("Documents/Quillmar/Long.md");
    EXPECT_TRUE(last.endsWith("END\n"));
    ::kill(pid_t(relaunched.process.processId()), SIGTERM);
    ASSERT_TRUE(relaunched.process.waitForFinished(60000));
    EXPECT_EQ(home.read("Documents/Quillmar/Long.md"), last);
}

} // namespace
} // namespace quillmar::test
