#include "QuillmarProcess.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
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
    // The display keeps down what the typing killed in the run before held,
    // a Ctrl that would turn the click and the letters into commands: the
    // typing first lets go of its keys and its button.
    QStringList arguments{"keyup", "ctrl", "s", "x", "mouseup", "1"};
    arguments << QStringList{"search",      "--sync", "--onlyvisible", "--name",   "^Quillmar$",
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

// The conflict copies of the note "Long.md" in folder, with or without the
// counter a copy made in the same second as another gets.
QStringList conflictCopies(const QString& folder) {
    return QDir(folder).entryList({"Long (conflict *).md", "Long (conflict *).*.md"}, QDir::Files);
}

// In hexadecimal, so that a failure shows which versions differ.
QByteArray digestOfFile(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result().toHex()
                                                                 : QByteArray();
}

// How many times the test below launches quillmar and kills it, each kill at
// a moment of its own in a save. Built with the sanitizers a launch costs
// seconds of processor time, and a busy machine stretched a hundred of them
// past the test's time limit; there every launch checks the same memory (the
// start, the clearing of what the kill before left, a save), so a quarter of
// the launches suffice, while the plain build's hundred try the many moments.
#if defined(__SANITIZE_ADDRESS__)
constexpr int killedLaunches = 25;
#else
constexpr int killedLaunches = 100;
#endif

// quillmar is killed the moment a save of the open note begins, again and
// again; each next launch finds the note as it was before a save or after
// it, and clears away what the killed save left behind once it is old enough
// to belong to no save under way (here the test ages it instead of waiting):
// what holds the note's bytes goes, anything else (the text the save was
// writing, or the version it had just displaced) is kept as a conflict copy.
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
        ASSERT_TRUE(waitUntil([&] { return quillmarIsRunning() || quillmar.finished(); }));
        ASSERT_TRUE(quillmarAnswers());
    };

    int interrupted = 0;
    // The digests of what killed saves left that differs from the note.
    QList<QByteArray> keptVersions;
    for (int run = 0; run < killedLaunches; ++run) {
        const QByteArray before = home.read("Documents/Quillmar/Long.md");
        QuillmarProcess quillmar(home);
        launch(quillmar);
        // Listing the notes folder at launch removed what the last kill left.
        ASSERT_TRUE(waitUntil([&] { return saveTemporaries(folder).isEmpty(); }))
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
        ASSERT_TRUE(waitUntil([] { return !quillmarIsRunning(); }));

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
            const QByteArray digest = digestOfFile(folder + "/" + left);
            if (digest != digestOfFile(note)) {
                keptVersions.append(digest);
            }
            ++interrupted;
        }
    }
    EXPECT_GT(interrupted, 0) << "no kill landed inside a save";
    RecordProperty("interruptedSaves", interrupted);

    QuillmarProcess relaunched(home);
    launch(relaunched);
    EXPECT_TRUE(waitUntil([&] { return saveTemporaries(folder).isEmpty(); }));
    QList<QByteArray> copies;
    for (const QString& copy : conflictCopies(folder)) {
        copies.append(digestOfFile(folder + "/" + copy));
    }
    std::sort(copies.begin(), copies.end());
    std::sort(keptVersions.begin(), keptVersions.end());
    EXPECT_EQ(copies, keptVersions);
    const QByteArray last = home.read("Documents/Quillmar/Long.md");
    EXPECT_TRUE(last.endsWith("END\n"));
    ::kill(pid_t(relaunched.process.processId()), SIGTERM);
    ASSERT_TRUE(relaunched.process.waitForFinished(60000));
    EXPECT_EQ(home.read("Documents/Quillmar/Long.md"), last);
}

// What a kill between a save's exchange of names and its settling leaves: the
// new text in the note and, under the save's temporary name, the version the
// save displaced, with that version's own, older, time. When that version
// was another program's, the next launch keeps it as a conflict copy instead
// of taking it for an old temporary file; one holding the note's own bytes
// just goes.
TEST(KillDuringSaves, AVersionDisplacedByAKilledSaveSurvivesTheNextLaunch) {
    TemporaryFolder home;
    const QString note = home.write("Documents/Quillmar/Plan.md", "my new text\n");
    const QString folder = QFileInfo(note).absolutePath();
    const QString displaced =
        home.write("Documents/Quillmar/.Plan.md.write-00000000c0ffee01", "another program's\n");
    const QString own =
        home.write("Documents/Quillmar/.Plan.md.write-00000000c0ffee02", "my new text\n");
    setAge(displaced, 600);
    setAge(own, 600);

    QuillmarProcess quillmar(home);
    quillmar.start({note});
    ASSERT_TRUE(waitUntil([&] { return quillmarIsRunning() || quillmar.finished(); }));
    ASSERT_TRUE(quillmarAnswers());
    EXPECT_TRUE(waitUntil([&] { return saveTemporaries(folder).isEmpty(); }))
        << saveTemporaries(folder).join(", ").toStdString();
    ::kill(pid_t(quillmar.process.processId()), SIGTERM);
    ASSERT_TRUE(quillmar.process.waitForFinished(60000));

    const QStringList copies = QDir(folder).entryList({"Plan (conflict *).md"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(home.read("Documents/Quillmar/" + copies[0]), "another program's\n");
    EXPECT_EQ(home.read("Documents/Quillmar/Plan.md"), "my new text\n");
}

} // namespace
} // namespace quillmar::test
