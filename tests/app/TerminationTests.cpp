#include "LoopbackHttpServer.h"
#include "QuillmarProcess.h"
#include "platform/core/ApplicationIdentity.h"
#include "platform/core/UserDefaults.h"
#include "storage/Settings.h"
#include "storage/VendorModel.h"
#include "support/HeldProgram.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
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

// Runs xdotool on the display with the arguments; its error output when it
// fails.
std::optional<QByteArray> xdotool(const QString& display, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    process.setProcessEnvironment(environment);
    process.start("xdotool", arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        return process.readAllStandardError() + process.readAllStandardOutput();
    }
    return std::nullopt;
}

// The note assistant runs the search tool, whose program is still searching
// when the desktop ends quillmar: quillmar stops the tool, and with it the
// program, and ends normally instead of waiting for them.
TEST(Termination, SigtermWhileAToolWaitsStopsTheToolAndEnds) {
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty());
    TemporaryFolder home;
    HeldProgram searchProgram("rg", "held-search");
    LoopbackHttpServer vendor([](const std::shared_ptr<LoopbackHttpServer::Exchange>& exchange) {
        if (exchange->request().method == "GET") {
            exchange->respond(200, "application/json",
                              R"({"object":"list","data":[{"id":"m","object":"model"}]})");
            return;
        }
        const QByteArray call =
            R"({"id":"c","object":"chat.completion.chunk","created":1,"model":"m","choices":[)"
            R"({"index":0,"delta":{"tool_calls":[{"index":0,"id":"call_s","type":"function",)"
            R"("function":{"name":"search_files","arguments":"{\"query\":\"held-search\"}"}}]}}]})";
        exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
        exchange->sendBody("data: " + call + "\n\ndata: [DONE]\n\n");
        exchange->close();
    });
    {
        VendorModel model;
        model.id = "termination_test";
        model.name = "Termination Test";
        model.host = QString::fromLatin1(vendor.baseUrl());
        model.subPath = "/v1";
        model.defaultModel = "m";
        UserDefaults defaults(home.filePath(".config/" + QString(ApplicationIdentity::identifier) +
                                            "/defaults.json"));
        ASSERT_TRUE(defaults.setObject(QString(Settings::Key::aiVendors),
                                       QVariantList{model.dictionaryRepresentation()}));
        ASSERT_TRUE(defaults.setObject(QString(Settings::Key::defaultVendor), model.id));
    }
    const QString note = home.write("Documents/Quillmar/Plan.md", "# Plan\n");
    QuillmarProcess quillmar(home);
    quillmar.useDisplay(display.name());
    QProcessEnvironment environment = quillmar.process.processEnvironment();
    environment.insert("PATH", searchProgram.folder() + ":" + environment.value("PATH"));
    quillmar.process.setProcessEnvironment(environment);
    quillmar.start({note});
    ASSERT_TRUE(waitUntil([&] { return quillmarIsRunning() || quillmar.finished(); }, 60000));
    ASSERT_TRUE(quillmarAnswers());

    // The window is made to fit the screen; the note assistant's input is at
    // the foot of the right sidebar.
    const auto failure = xdotool(
        display.name(),
        {"search", "--sync",     "--onlyvisible", "--name", "^Quillmar$", "windowmove", "0",
         "0",      "windowsize", "--sync",        "1000",   "700",        "mousemove",  "--window",
         "%1",     "850",        "635",           "click",  "1",          "type",       "--delay",
         "20",     "Find it"});
    ASSERT_FALSE(failure) << failure->toStdString();
    ASSERT_FALSE(xdotool(display.name(), {"key", "Return"}));
    ASSERT_TRUE(searchProgram.waitUntilStarted(60000));

    ::kill(static_cast<pid_t>(quillmar.process.processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return quillmar.finished(); }, 60000));
    EXPECT_EQ(quillmar.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quillmar.process.exitCode(), 0);
    EXPECT_FALSE(searchProgram.isRunning());
}

// The note quillmar has open, as its defaults remember it.
QString rememberedNote(const TemporaryFolder& home) {
    QFile file(
        home.filePath(".config/" + QString(ApplicationIdentity::identifier) + "/defaults.json"));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll())
                                                .object()
                                                .value(QString(Settings::Key::recentItem))
                                                .toString()
                                          : QString();
}

// Another program keeps the notes folder's lock while it moves the open,
// pinned note twice, and quillmar follows both moves. Then the person types
// and quits with Ctrl+Q: quillmar ends within a few seconds instead of
// waiting for the lock once per move, the typed words are in the note, and
// the next start carries the pin to the note's new name once the lock is
// free.
TEST(Termination, AQuitBesideAHeldFolderLockEndsSoonAndTheNextStartSavesThePin) {
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty());
    TemporaryFolder home;
    const QString folder = home.filePath("Documents/Quillmar");
    const QString plan = home.write("Documents/Quillmar/Plan.md", "# Plan\n");
    home.write("Documents/Quillmar/.quillmar.json",
               R"({"pinned": [{"path": "Plan.md", "pinned_at": "2024-01-31T08:05:09.120Z"}]})");
    QuillmarProcess quillmar(home);
    quillmar.useDisplay(display.name());
    quillmar.start({plan});
    ASSERT_TRUE(waitUntil([&] { return quillmarIsRunning() || quillmar.finished(); }, 60000));
    ASSERT_TRUE(quillmarAnswers());
    ASSERT_TRUE(waitUntil([&] { return rememberedNote(home) == plan; }));

    const int holder =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const QString trip = folder + "/Trip.md";
    const QString journey = folder + "/Journey.md";
    ASSERT_TRUE(QFile::rename(plan, trip));
    ASSERT_TRUE(waitUntil([&] { return rememberedNote(home) == trip; }));
    ASSERT_TRUE(QFile::rename(trip, journey));
    ASSERT_TRUE(waitUntil([&] { return rememberedNote(home) == journey; }));

    const auto typed =
        xdotool(display.name(), {"search", "--sync", "--onlyvisible", "--name", "^Quillmar$",
                                 "windowfocus", "--sync", "mousemove", "--window", "%1", "700",
                                 "300", "click", "1", "type", "--delay", "20", "typed words"});
    ASSERT_FALSE(typed) << typed->toStdString();
    // The keys are in once quillmar answers a call made after them.
    ASSERT_TRUE(quillmarAnswers());
    const auto quit = xdotool(display.name(), {"key", "ctrl+q"});
    ASSERT_FALSE(quit) << quit->toStdString();
    // Far more than the quit takes; one wait for the lock per move took
    // longer.
    const bool endedSoon = quillmar.process.waitForFinished(6000);
    ASSERT_TRUE(waitUntil([&] { return quillmar.finished(); }));
    EXPECT_TRUE(endedSoon);
    EXPECT_EQ(quillmar.process.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(home.read("Documents/Quillmar/Journey.md").contains("typed words"))
        << home.read("Documents/Quillmar/Journey.md").toStdString();
    EXPECT_TRUE(home.read("Documents/Quillmar/.quillmar.json").contains("\"Plan.md\""));

    ::close(holder);
    QuillmarProcess next(home);
    next.useDisplay(display.name());
    next.start();
    ASSERT_TRUE(waitUntil([&] { return quillmarIsRunning() || next.finished(); }, 60000));
    EXPECT_TRUE(waitUntil([&] {
        return QJsonDocument::fromJson(home.read("Documents/Quillmar/.quillmar.json"))
                   .object()
                   .value("pinned")
                   .toArray()
                   .at(0)
                   .toObject()
                   .value("path") == "Journey.md";
    })) << home.read("Documents/Quillmar/.quillmar.json").toStdString();
    ::kill(static_cast<pid_t>(next.process.processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return next.finished(); }));
}

} // namespace
} // namespace quillmar::test
