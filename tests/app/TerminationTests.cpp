#include "ChatCompletionAnswer.h"
#include "LargeChat.h"
#include "LoopbackHttpServer.h"
#include "QuillmarProcess.h"
#include "assistant/ChatModel.h"
#include "assistant/ChatModelCodec.h"
#include "platform/core/ApplicationIdentity.h"
#include "platform/core/UserDefaults.h"
#include "secret/SecretContentService.h"
#include "storage/Settings.h"
#include "storage/VendorModel.h"
#include "support/HeldFolderLock.h"
#include "support/HeldProgram.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QStandardPaths>
#include <QtEndian>
#include <csignal>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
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

// quillmar starts again with the chat of 21 MB it showed last, and the
// desktop ends it while it opens the chat: it answers while the chat is read,
// and it ends normally instead of finishing the chat first.
TEST(Termination, SigtermWhileALongChatOpensEnds) {
    TemporaryFolder home;
    const QString chat =
        home.write("Documents/Quillmar/Long.llm", chatFileBytes(*makeReportedLargeChat()));
    {
        UserDefaults defaults(home.filePath(".config/" + QString(ApplicationIdentity::identifier) +
                                            "/defaults.json"));
        ASSERT_TRUE(defaults.setObject(QString(Settings::Key::recentItem), chat));
    }
    OpenWatch opened(chat);
    QuillmarProcess quillmar(home);
    quillmar.start();
    ASSERT_TRUE(waitUntil([&] { return opened.opened() || quillmar.finished(); }));
    ASSERT_TRUE(waitUntil([&] { return quillmarIsRunning() || quillmar.finished(); }));
    ASSERT_TRUE(quillmarAnswers());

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

// The permission bits of the file at path; none when it cannot be read.
std::optional<mode_t> permissionsOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return std::nullopt;
    }
    return status.st_mode & 07777;
}

// Rounds of keys typed until the note's file showed that one got through: a
// round sent before that one was seen may still be on its way, as quillmar
// answering a call says nothing of keys, which come over another connection.
// A full stop typed at the end of the text and saved reaches the file only
// after every key before it, so once savedText() ends with it no key is left.
// That save is over once the file has its permissions again: it is put in
// place private to its owner and given them after, which would undo a change
// of them made in between.
bool keysOfEveryRoundAreIn(const QString& display, const QString& path, mode_t permissions,
                           const std::function<QString()>& savedText) {
    if (const auto failure =
            xdotool(display, {"search", "--sync", "--onlyvisible", "--name", "^Quillmar$",
                              "windowfocus", "--sync", "key", "ctrl+End", "period", "ctrl+s"})) {
        ADD_FAILURE() << failure->toStdString();
        return false;
    }
    return waitUntil(
        [&] { return savedText().endsWith(u'.') && permissionsOf(path) == permissions; });
}

// Answers the vendor's model list, asked with GET; false for another
// request.
bool answeredModelList(LoopbackHttpServer::Exchange& exchange) {
    if (exchange.request().method != "GET") {
        return false;
    }
    exchange.respond(200, "application/json",
                     R"({"object":"list","data":[{"id":"m","object":"model"}]})");
    return true;
}

// Makes the loopback server the default vendor of the quillmar in home,
// before it starts.
void useAsDefaultVendor(const TemporaryFolder& home, const LoopbackHttpServer& server) {
    VendorModel model;
    model.id = "termination_test";
    model.name = "Termination Test";
    model.host = QString::fromLatin1(server.baseUrl());
    model.subPath = "/v1";
    model.defaultModel = "m";
    UserDefaults defaults(
        home.filePath(".config/" + QString(ApplicationIdentity::identifier) + "/defaults.json"));
    ASSERT_TRUE(defaults.setObject(QString(Settings::Key::aiVendors),
                                   QVariantList{model.dictionaryRepresentation()}));
    ASSERT_TRUE(defaults.setObject(QString(Settings::Key::defaultVendor), model.id));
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
        if (answeredModelList(*exchange)) {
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
    useAsDefaultVendor(home, vendor);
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

// Takes root's override of file permissions away from the program the
// process starts (it runs as root in CI), so that a folder and a file
// without write permission refuse it as they refuse a person. A process that
// is not root has no override to lose.
void withoutPermissionOverride(QProcess& process) {
    process.setChildProcessModifier([] {
        if (::geteuid() == 0) {
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
        }
    });
}

// Whether a folder without write permission refuses a program started
// withoutPermissionOverride(); not where root's override cannot be taken from
// a child process (no CAP_SETPCAP).
bool permissionsBindChildren(const TemporaryFolder& home) {
    const QByteArray folder = QFile::encodeName(home.filePath("probed"));
    if (::mkdir(folder.constData(), 0555) != 0) {
        ADD_FAILURE() << "cannot make " << folder.constData();
        return false;
    }
    QProcess probe;
    withoutPermissionOverride(probe);
    probe.start("touch", {QFile::decodeName(folder) + "/probe"});
    const bool refused = probe.waitForFinished(hangGuardMs) && probe.exitCode() != 0;
    ::unlink((folder + "/probe").constData());
    ::rmdir(folder.constData());
    return refused;
}

// Starts quillmar on the display without root's override of file
// permissions, its log kept for the test to read, and waits until it answers.
void startWithoutPermissionOverride(QuillmarProcess& quillmar, const VirtualDisplay& display,
                                    const QStringList& arguments = {}) {
    withoutPermissionOverride(quillmar.process);
    quillmar.process.setProcessChannelMode(QProcess::MergedChannels);
    quillmar.useDisplay(display.name());
    quillmar.start(arguments);
    ASSERT_TRUE(waitUntil([&] { return quillmarIsRunning() || quillmar.finished(); }));
    ASSERT_TRUE(quillmarAnswers());
}

// Sends quillmar one SIGTERM and waits until it has ended; false when it
// goes on running, as when it waits for someone to answer an alert.
bool endsAtOneSigterm(QuillmarProcess& quillmar) {
    ::kill(static_cast<pid_t>(quillmar.process.processId()), SIGTERM);
    const bool ended = waitUntil([&] { return quillmar.finished(); });
    EXPECT_EQ(quillmar.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quillmar.process.exitCode(), 0);
    return ended;
}

// A termination while what was typed cannot be written: quillmar runs on a
// display of its own without root's override of file permissions, so that
// what refuses a person's write refuses its writes too.
class TerminationWithoutWriteAccess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(QStandardPaths::findExecutable("Xvfb").isEmpty()) << "Xvfb is not installed";
        ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty())
            << "xdotool is not installed";
        if (!permissionsBindChildren(home)) {
            GTEST_SKIP() << "root's override of file permissions cannot be taken from a child "
                            "process";
        }
        ASSERT_FALSE(display.name().isEmpty());
    }

    void start(const QStringList& arguments = {}) {
        startWithoutPermissionOverride(quillmar, display, arguments);
    }

    TemporaryFolder home;
    VirtualDisplay display;
    QuillmarProcess quillmar{home};
};

// The desktop ends quillmar while the open note's edits cannot be saved (its
// folder and the note itself refuse the write). Nobody is there to answer an
// alert: quillmar keeps the text in the draft, says where in its log, and
// ends at the first SIGTERM.
TEST_F(TerminationWithoutWriteAccess, SigtermWhenANoteCannotBeSavedKeepsItsTextInTheDraftAndEnds) {
    const QString note = home.write("Shared/Plan.md", "# Plan\n");
    const auto permissions = permissionsOf(note);
    ASSERT_TRUE(permissions);
    const QByteArray shared = QFile::encodeName(QFileInfo(note).absolutePath());
    start({note});

    // The keys reach the note once a letter typed and saved is in its file; a
    // busy machine may show the note only after a round of typing.
    ASSERT_TRUE(waitUntil([&] {
        const auto failure =
            xdotool(display.name(), {"search", "--sync", "--onlyvisible", "--name", "^Quillmar$",
                                     "windowfocus", "--sync", "mousemove", "--window", "%1", "700",
                                     "300", "click", "1", "key", "a", "ctrl+s"});
        EXPECT_FALSE(failure) << failure->toStdString();
        return failure || !quillmarAnswers() || home.read("Shared/Plan.md") != "# Plan\n";
    }));
    ASSERT_TRUE(keysOfEveryRoundAreIn(display.name(), note, *permissions, [&] {
        return QString::fromUtf8(home.read("Shared/Plan.md"));
    }));
    const QByteArray saved = home.read("Shared/Plan.md");
    ASSERT_TRUE(saved.startsWith("# Plan\n")) << saved.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(note).constData(), 0444), 0);
    ASSERT_EQ(::chmod(shared.constData(), 0555), 0);
    const auto failure = xdotool(display.name(), {"search", "--sync", "--onlyvisible", "--name",
                                                  "^Quillmar$", "windowfocus", "--sync", "type",
                                                  "--delay", "20", " unsaved words"});
    ASSERT_FALSE(failure) << failure->toStdString();
    // The keys are in once quillmar answers a call made after them.
    ASSERT_TRUE(quillmarAnswers());

    const bool ended = endsAtOneSigterm(quillmar);
    ASSERT_EQ(::chmod(shared.constData(), 0755), 0);
    ASSERT_TRUE(ended) << "a single SIGTERM did not end quillmar";
    EXPECT_EQ(home.read("Shared/Plan.md"), saved);
    const QString draft = home.filePath(".local/share/com.corvantis.Quillmar/Draft.md");
    // After what the draft held: a first round of typing may have gone there.
    const QByteArray kept = home.read(".local/share/com.corvantis.Quillmar/Draft.md");
    EXPECT_TRUE(kept.endsWith(saved + " unsaved words")) << kept.toStdString();
    const QString log = QString::fromUtf8(quillmar.process.readAll());
    EXPECT_TRUE(log.contains(note) && log.contains(draft)) << log.toStdString();
}

// The same for a card of a board: its column folder and its file refuse the
// write when the desktop ends quillmar. The card's text is kept in the
// draft, the log says where, and the first SIGTERM ends quillmar.
TEST_F(TerminationWithoutWriteAccess, SigtermWhenACardCannotBeSavedKeepsItsTextInTheDraftAndEnds) {
    const QString package = home.filePath("Documents/Quillmar/Plans.kanban");
    home.write("Documents/Quillmar/Plans.kanban/main.json", R"({"boardOrder": ["A"]})");
    // Without a name, which the board writes into it as it loads.
    const QString columnDocument = "Documents/Quillmar/Plans.kanban/boards/A/main.json";
    home.write(columnDocument, R"({"cardOrder": ["a1"]})");
    const QString card =
        home.write("Documents/Quillmar/Plans.kanban/boards/A/a1.json", R"({"body": "First card"})");
    const QByteArray column = QFile::encodeName(QFileInfo(card).absolutePath());
    // The board the person had open last opens at the start.
    ASSERT_TRUE(UserDefaults(home.filePath(".config/" + QString(ApplicationIdentity::identifier) +
                                           "/defaults.json"))
                    .setObject(QString(Settings::Key::recentItem), package));
    start();

    // The board shows its card once it has named its column, and its views
    // are laid out by the time quillmar answers a call made after that.
    ASSERT_TRUE(waitUntil([&] { return home.read(columnDocument).contains("name"); }));
    ASSERT_TRUE(quillmarAnswers());
    ASSERT_EQ(::chmod(QFile::encodeName(card).constData(), 0444), 0);
    ASSERT_EQ(::chmod(column.constData(), 0555), 0);
    // A click right of the card's text puts the caret at its end.
    const auto failure =
        xdotool(display.name(), {"search", "--sync", "--onlyvisible", "--name", "^Quillmar$",
                                 "windowfocus", "--sync", "mousemove", "--window", "%1", "500",
                                 "180", "click", "1", "type", "--delay", "20", " unsaved words"});
    ASSERT_FALSE(failure) << failure->toStdString();
    ASSERT_TRUE(quillmarAnswers());

    const bool ended = endsAtOneSigterm(quillmar);
    ASSERT_EQ(::chmod(column.constData(), 0755), 0);
    ASSERT_TRUE(ended) << "a single SIGTERM did not end quillmar";
    EXPECT_EQ(home.read("Documents/Quillmar/Plans.kanban/boards/A/a1.json"),
              R"({"body": "First card"})");
    const QString draft = home.filePath(".local/share/com.corvantis.Quillmar/Draft.md");
    EXPECT_EQ(home.read(".local/share/com.corvantis.Quillmar/Draft.md"),
              "First card unsaved words");
    const QString log = QString::fromUtf8(quillmar.process.readAll());
    EXPECT_TRUE(log.contains(card) && log.contains(draft)) << log.toStdString();
}

// The same for a secret note: its edits never reach the disk in the clear,
// and are not lost either. They are sealed as the note is, under its
// password, into a note in the "Local" source, which the sidebar lists at the
// next start; the log says where, never the text.
TEST_F(TerminationWithoutWriteAccess,
       SigtermWhenASecretNoteCannotBeSavedKeepsItsTextSealedAndEnds) {
    // Sealed as another computer seals it: nothing remembered here.
    const SecretContentService secrets{SecretPasswordMemory(nullptr, nullptr)};
    const QString note = home.write("Shared/Diary.md", {});
    ASSERT_TRUE(secrets.sealNewContent("Dear diary", note, "pw"));
    const QByteArray sealed = home.read("Shared/Diary.md");
    const auto permissions = permissionsOf(note);
    ASSERT_TRUE(permissions);
    const QByteArray shared = QFile::encodeName(QFileInfo(note).absolutePath());
    start({note});

    // The password goes into the lock screen's field, which has the keyboard
    // focus, and the unlocked note gives it to its text; the note is unlocked
    // once a line break typed and saved is in its file. The unlock ends in
    // the background, and a busy machine may show the lock screen late, so
    // rounds of typing go on until then. None of their keys takes away the
    // note's text, of which nothing is selected; the field selects what it
    // refused, which the next round types over.
    ASSERT_TRUE(waitUntil([&] {
        const auto failure = xdotool(display.name(), {"search", "--sync", "--onlyvisible", "--name",
                                                      "^Quillmar$", "windowfocus", "--sync", "key",
                                                      "p", "w", "Return", "Return", "ctrl+s"});
        EXPECT_FALSE(failure) << failure->toStdString();
        return failure || !quillmarAnswers() || home.read("Shared/Diary.md") != sealed;
    }));
    ASSERT_TRUE(keysOfEveryRoundAreIn(display.name(), note, *permissions, [&] {
        return secrets.decryptContent(note, "pw").value_or(QString());
    }));
    const QByteArray saved = home.read("Shared/Diary.md");
    const QString savedText = secrets.decryptContent(note, "pw").value_or("<not opened>");
    ASSERT_TRUE(savedText.contains("Dear diary")) << savedText.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(note).constData(), 0444), 0);
    ASSERT_EQ(::chmod(shared.constData(), 0555), 0);
    const auto failure = xdotool(
        display.name(), {"search", "--sync", "--onlyvisible", "--name", "^Quillmar$", "windowfocus",
                         "--sync", "key", "ctrl+End", "type", "--delay", "20", " unsaved words"});
    ASSERT_FALSE(failure) << failure->toStdString();
    ASSERT_TRUE(quillmarAnswers());

    const bool ended = endsAtOneSigterm(quillmar);
    ASSERT_EQ(::chmod(shared.constData(), 0755), 0);
    ASSERT_TRUE(ended) << "a single SIGTERM did not end quillmar";
    EXPECT_EQ(home.read("Shared/Diary.md"), saved);
    const QDir local(home.filePath(".local/share/com.corvantis.Quillmar/Data"));
    const QStringList copies = local.entryList({"Diary (unsaved *).md"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1)
        << local.entryList(QDir::AllEntries | QDir::Hidden).join(", ").toStdString();
    const QString copy = local.filePath(copies[0]);
    QFile copyFile(copy);
    ASSERT_TRUE(copyFile.open(QIODevice::ReadOnly));
    const QByteArray copyBytes = copyFile.readAll();
    EXPECT_TRUE(copyBytes.startsWith("QuillmarSecretContent:v1:"));
    EXPECT_FALSE(copyBytes.contains("diary") || copyBytes.contains("unsaved words"));
    EXPECT_EQ(secrets.decryptContent(copy, "pw").value_or("<not opened>"),
              savedText + " unsaved words");
    EXPECT_FALSE(
        home.read(".local/share/com.corvantis.Quillmar/Draft.md").contains("unsaved words"));
    const QString log = QString::fromUtf8(quillmar.process.readAll());
    EXPECT_TRUE(log.contains(note) && log.contains(copy)) << log.toStdString();
    EXPECT_FALSE(log.contains("unsaved words")) << log.toStdString();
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

    HeldFolderLock holder(folder);
    ASSERT_TRUE(holder.isHeld());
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

    holder.release();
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

// Where the person is, and how quillmar is ended, while the answer to their
// question streams in.
struct EndWhileAnswering {
    const char* name;
    enum class Chat { chatFile, chatFileLeftForANote, noteAssistant } chat;
    // The person quits with Ctrl+Q; else the desktop sends SIGTERM.
    bool ctrlQ;
    // Before the vendor's first word, which is then never sent.
    bool beforeTheFirstWord = false;
};

class EndWhileAnsweringTest : public testing::TestWithParam<EndWhileAnswering> {};

// What the display's screen shows now; a null image when it cannot be read.
QImage screenOf(const VirtualDisplay& display) {
    QFile file(display.framebufferFile());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // A header of big-endian 32-bit fields, the server's name, the colour
    // map (12 bytes a colour), then the pixels.
    const QByteArray bytes = file.readAll();
    constexpr int headerFields = 25;
    if (bytes.size() < headerFields * 4) {
        return {};
    }
    const auto field = [&](int index) {
        return qsizetype(qFromBigEndian<quint32>(bytes.constData() + 4 * index));
    };
    const qsizetype width = field(4);
    const qsizetype height = field(5);
    const qsizetype bytesPerLine = field(12);
    const qsizetype pixels = field(0) + field(19) * 12;
    if (field(11) != 32 || bytes.size() < pixels + bytesPerLine * height) {
        return {};
    }
    return QImage(reinterpret_cast<const uchar*>(bytes.constData() + pixels), int(width),
                  int(height), bytesPerLine, QImage::Format_RGB32)
        .copy();
}

// The pixels that differ between two pictures of a screen within area.
qsizetype changedPixels(const QImage& before, const QImage& after, const QRect& area) {
    if (before.size() != after.size()) {
        return 0;
    }
    qsizetype changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            changed += before.pixel(x, y) != after.pixel(x, y);
        }
    }
    return changed;
}

// The part of the answer that comes before quillmar is ended: long enough
// to fill the chat's pane down to its foot.
const QString answerSoFar = [] {
    QStringList lines{"Porto, then"};
    for (int line = 1; line <= 30; ++line) {
        lines.append(QStringLiteral("Stage %1 of the coast road north.").arg(line));
    }
    return lines.join("\n\n");
}();

// The one chat the note assistant keeps in home's history; none while there
// is not exactly one or it does not decode.
ChatPointer assistantHistoryChat(const TemporaryFolder& home) {
    QStringList chats;
    QDirIterator files(home.filePath(".local/share/" + QString(ApplicationIdentity::identifier) +
                                     "/AssistantHistory"),
                       {"*.json"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (!QStringList{"map.json", "active.json"}.contains(QFileInfo(path).fileName())) {
            chats.append(path);
        }
    }
    if (chats.size() != 1) {
        return nullptr;
    }
    QFile file(chats.front());
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    const auto chat = ChatModelCodec::decode(QByteArrayView(file.readAll()));
    return chat ? *chat : nullptr;
}

// Ended by the desktop (SIGTERM) or by the person (Ctrl+Q) while an answer
// streamed in, quillmar ended within seconds with the question and the
// words of the answer in no file, and started again without them. It stops
// the reply as the stop button does and saves it before it ends: once the
// process has ended, the question and the words that came are on disk, the
// answer marked completed, in the chat's file or in the note's assistant
// history, also for a chat the person left for a note.
TEST_P(EndWhileAnsweringTest, LeavesTheQuestionAndTheAnswerSoFarOnDisk) {
    using Chat = EndWhileAnswering::Chat;
    const EndWhileAnswering& row = GetParam();
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty());
    TemporaryFolder home;
    std::shared_ptr<LoopbackHttpServer::Exchange> question;
    LoopbackHttpServer vendor([&](const std::shared_ptr<LoopbackHttpServer::Exchange>& exchange) {
        if (answeredModelList(*exchange)) {
            return;
        }
        question = exchange;
        exchange->sendHead(200, {{"Content-Type", "text/event-stream"}});
    });
    useAsDefaultVendor(home, vendor);
    auto record = ChatModel::make();
    record->messages.append(MessageModel::make("user", "Where to in May?", "text", {}, true));
    record->messages.append(MessageModel::make("system", "Lisbon.", "text", {}, true));
    const QString chat = home.write("Documents/Quillmar/Trip chat.llm",
                                    QByteArray::fromStdString(record->record().dump()));
    const QString note = home.write("Documents/Quillmar/Plan.md", "# Plan\n");
    const bool assistant = row.chat == Chat::noteAssistant;
    // The chat file the person had open last opens at the start; the note
    // is handed in, with the note assistant beside it.
    if (!assistant) {
        ASSERT_TRUE(
            UserDefaults(home.filePath(".config/" + QString(ApplicationIdentity::identifier) +
                                       "/defaults.json"))
                .setObject(QString(Settings::Key::recentItem), chat));
    }
    OpenWatch opened(assistant ? note : chat);
    QuillmarProcess quillmar(home);
    quillmar.useDisplay(display.name());
    quillmar.start(assistant ? QStringList{note} : QStringList{});
    ASSERT_TRUE(waitUntil([&] { return opened.opened() || quillmar.finished(); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return quillmarIsRunning() || quillmar.finished(); }, 60000));
    ASSERT_TRUE(quillmarAnswers());

    // The window is made to fit the screen; the input is at the foot of the
    // chat's pane, in the middle, or of the note assistant's, on the right.
    const QString inputX = assistant ? "850" : "600";
    const auto asked = xdotool(
        display.name(),
        {"search", "--sync",      "--onlyvisible", "--name", "^Quillmar$", "windowmove", "0",
         "0",      "windowsize",  "--sync",        "1000",   "700",        "mousemove",  "--window",
         "%1",     inputX,        "635",           "click",  "1",          "type",       "--delay",
         "20",     "And in June?"});
    ASSERT_FALSE(asked) << asked->toStdString();
    ASSERT_FALSE(xdotool(display.name(), {"key", "Return"}));
    ASSERT_TRUE(waitUntil([&] { return question != nullptr; }, 60000));
    if (!row.beforeTheFirstWord) {
        // The answer's lines are in the chat once they are drawn below the
        // rows of the question and of "Thinking...", in either pane, where
        // nothing else comes.
        const QRect belowTheQuestion(260, 350, 710, 200);
        const QImage waiting = screenOf(display);
        ASSERT_FALSE(waiting.isNull());
        question->sendBody(chunkEvent({{"content", answerSoFar.toStdString()}}));
        ASSERT_TRUE(waitUntil(
            [&] { return changedPixels(waiting, screenOf(display), belowTheQuestion) > 1000; },
            60000));
    }
    if (row.chat == Chat::chatFileLeftForANote) {
        ASSERT_TRUE(quillmarAnswers({note}));
        ASSERT_TRUE(waitUntil([&] { return rememberedNote(home) == note; }));
    }

    if (row.ctrlQ) {
        // To the window in front rather than to the window found: the quit
        // closes it before the keys are let go.
        ASSERT_FALSE(xdotool(display.name(), {"search", "--sync", "--onlyvisible", "--name",
                                              "^Quillmar$", "windowfocus", "--sync"}));
        const auto quit = xdotool(display.name(), {"key", "ctrl+q"});
        ASSERT_FALSE(quit) << quit->toStdString();
    } else {
        ::kill(static_cast<pid_t>(quillmar.process.processId()), SIGTERM);
    }
    ASSERT_TRUE(waitUntil([&] { return quillmar.finished(); }, 60000));
    EXPECT_EQ(quillmar.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quillmar.process.exitCode(), 0);
    ChatPointer saved;
    if (assistant) {
        saved = assistantHistoryChat(home);
    } else if (const auto decoded = ChatModelCodec::decode(
                   QByteArrayView(home.read("Documents/Quillmar/Trip chat.llm")));
               decoded) {
        saved = *decoded;
    }
    ASSERT_NE(saved, nullptr);
    const qsizetype before = assistant ? 0 : 2;
    ASSERT_EQ(saved->messages.size(), before + 2);
    EXPECT_EQ(saved->messages[before]->content, "And in June?");
    // A reply ended before its first word has none: "Thinking..." is no
    // answer.
    EXPECT_EQ(saved->messages[before + 1]->content,
              row.beforeTheFirstWord ? QString() : answerSoFar);
    EXPECT_TRUE(saved->messages[before + 1]->completed);
}

INSTANTIATE_TEST_SUITE_P(
    TermOrQuit, EndWhileAnsweringTest,
    testing::Values(EndWhileAnswering{"SigtermWhileAChatAnswers", EndWhileAnswering::Chat::chatFile,
                                      false},
                    EndWhileAnswering{"CtrlQAfterTheAnsweringChatWasLeftForANote",
                                      EndWhileAnswering::Chat::chatFileLeftForANote, true},
                    EndWhileAnswering{"SigtermWhileTheNoteAssistantAnswers",
                                      EndWhileAnswering::Chat::noteAssistant, false},
                    EndWhileAnswering{"SigtermBeforeTheFirstWordOfAChatsAnswer",
                                      EndWhileAnswering::Chat::chatFile, false, true}),
    [](const testing::TestParamInfo<EndWhileAnswering>& info) { return info.param.name; });

} // namespace
} // namespace quillmar::test
