// A long chat as people keep one: 405 pairs of 2 KB questions and 48 KB
// markdown answers with checklists, about 21 MB as a chat file, opened
// through the main pane as the application opens it.
//   compare chat-open: from the open to the first painted frame, against a
//     note of the same size opened in the note pane.
//   memory chat-open: the most memory the process takes on while opening it
//     (its peak resident size over the size before), against the file's size.
//   scale chat-keystroke: a key typed into the input, painted, beside the long
//     chat against beside a chat of 200 KB.
//   scale chat-resize: one step of a width change of the window, laid out and
//     painted, over the long chat against over the chat of 200 KB.
//   compare secret-chat-open-to-unlocked: the chat sealed, from the open
//     through the lock screen and the password to the chat shown, against
//     one read and one decode of each layer of the file.
//   compare chat-switch-away: the main thread's share of opening a note of
//     50 KB (a question and its answer) right after a message of the sealed
//     chat was deleted, while the chat is encoded, sealed and written in the
//     background, against its share of opening the note alone. The services
//     are installed as the application installs them at start-up, and each
//     round checks that the sealed save landed.
// The pane lays out and keeps only the rows on screen and a margin, and reads
// and decodes the file off the main thread, so none of these may grow with
// the chat beyond what reading the file itself costs.

#include "LargeChat.h"
#include "SealedNoteFile.h"
#include "app/ApplicationStartup.h"
#include "app/ServiceInstallation.h"
#include "assistant/ChatModelCodec.h"
#include "chat/ChatInputTextView.h"
#include "chat/ChatTableView.h"
#include "chat/ChatViewController.h"
#include "documents/MainViewController.h"
#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "platform/core/UserDefaults.h"
#include "secret/SecretContentCrypto.h"
#include "secret/SecretContentEnvelope.h"
#include "secret/SecretPasswordMemory.h"
#include "secret/views/SecretContentViewController.h"
#include "storage/ChatFileQueue.h"
#include "storage/FileModel.h"
#include "storage/SectionModel.h"
#include "support/BenchSummary.h"
#include "support/BenchTimer.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>

namespace {

using namespace quillmar;

void waitFor(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

void paintOnce(QWidget& view) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&image);
    benchmark::DoNotOptimize(image.bits());
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A resident size of the process, in bytes, from /proc/self/status.
qint64 statusBytes(const char* field) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').front().toLongLong() *
                   1024;
        }
    }
    return -1;
}

// Starts the peak resident size of the process again from its size now.
bool resetPeakResidentSize() {
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

// The main pane in a window, as the application builds it, over a folder, on
// a machine without a fingerprint reader.
class Pane {
public:
    explicit Pane(const QString& folder)
        : pane_(environment(folder)) {
        window_.resize(900, 900);
        auto* layout = new QGridLayout(&window_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pane_.view(), 0, 0);
        window_.show();
    }

    MainViewController& pane() { return pane_; }
    QWidget& window() { return window_; }
    ChatViewController* chat() const {
        return dynamic_cast<ChatViewController*>(pane_.shownChild());
    }

    // Opens a chat file up to its first painted frame; its number of rows.
    int openChat(const QString& path) {
        pane_.loadFile(FileModel::create(QUrl::fromLocalFile(path)), true);
        waitFor([&] { return chat() && !chat()->isLoading(); });
        paintOnce(window_);
        return chat()->chatTableView()->numberOfRows();
    }

    // Opens a note up to its first painted frame; its length.
    qsizetype openNote(const QString& path) {
        pane_.loadFile(FileModel::create(QUrl::fromLocalFile(path)), true);
        waitFor([&] {
            NoteViewController* note = pane_.shownNote();
            return note && !note->isLoadingContent();
        });
        paintOnce(window_);
        return pane_.shownNote()->textView()->string().size();
    }

    // Opens a sealed chat file, hands the password to its lock screen as soon
    // as it shows, and waits for the chat; its number of rows.
    int openAndUnlockChat(const QString& path) {
        pane_.loadFile(FileModel::create(QUrl::fromLocalFile(path)), true);
        waitFor([&] {
            return chat() && chat()->isLocked() &&
                   chat()->secretContentViewController()->view()->isVisible();
        });
        SecretContentViewController* lockScreen = chat()->secretContentViewController();
        lockScreen->passwordField()->setText(bench::sealedNotePassword());
        lockScreen->submitPassword();
        waitFor([&] { return chat() && !chat()->isUnlocking() && !chat()->isLocked(); });
        paintOnce(window_);
        return chat()->chatTableView()->numberOfRows();
    }

    // Closes the item shown, and lets the pane drop it, before the next round.
    void close() {
        pane_.closeCurrentFile(false, true);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

private:
    static MainViewController::Environment environment(const QString& folder) {
        auto section = std::make_shared<SectionModel>(
            QStringLiteral("notes"), QStringLiteral("Notes"), folder, std::nullopt, true);
        MainViewController::Environment environment;
        environment.draftStore = DraftStore(QUrl::fromLocalFile(folder));
        environment.sections = [section] { return QList<std::shared_ptr<SectionModel>>{section}; };
        environment.documents.makeChatController = [folder] {
            ChatViewController::Environment chat;
            chat.secretService = SecretContentService(SecretPasswordMemory(
                std::make_shared<UserDefaults>(folder + QStringLiteral("/defaults.json")),
                nullptr));
            return std::make_unique<ChatViewController>(std::move(chat));
        };
        return environment;
    }

    MainViewController pane_;
    QWidget window_;
};

// The note of the same size: the chat's messages one after another.
QString noteOfTheChat(const ChatModel& chat, qsizetype bytes) {
    QString note;
    for (const MessagePointer& message : chat.messages) {
        note += message->content + QStringLiteral("\n\n");
    }
    while (note.toUtf8().size() < bytes) {
        note += note.first(std::min(note.size(), bytes - note.toUtf8().size()));
    }
    return note;
}

// The files the summaries open, written once.
struct Files {
    QTemporaryDir folder;
    QString largeChat = folder.filePath(QStringLiteral("Long.llm"));
    QString smallChat = folder.filePath(QStringLiteral("Short.llm"));
    QString note = folder.filePath(QStringLiteral("Long.md"));
    QString sealedChat = folder.filePath(QStringLiteral("Sealed.llm"));
    QString shortNote = folder.filePath(QStringLiteral("Plan.md"));
    qint64 largeChatBytes = 0;
    int largeChatRows = 0;

    bool write() {
        const auto large = test::makeReportedLargeChat();
        const QByteArray bytes = test::chatFileBytes(*large);
        largeChatBytes = bytes.size();
        largeChatRows = int(large->messages.size());
        return writeFile(largeChat, bytes) &&
               writeFile(smallChat,
                         test::chatFileBytes(*test::makeLargeChat(4, 2048, 48 * 1024))) &&
               writeFile(note, noteOfTheChat(*large, bytes.size()).toUtf8()) &&
               writeFile(shortNote, (large->messages[0]->content + QStringLiteral("\n\n") +
                                     large->messages[1]->content)
                                        .toUtf8()) &&
               bench::writeSealedNote(sealedChat, QString::fromUtf8(bytes));
    }
};

// The chat as one read and one decode of each layer of the sealed file:
// the envelope, the sealed box, the chat record.
int openSealedChatInOneDecode(const QString& path) {
    const auto chat = ChatModelCodec::decode(QByteArrayView(bench::decryptInOneDecode(path)));
    return chat ? int((*chat)->messages.size()) : -1;
}

void compareOpen(Pane& pane, const Files& files) {
    if (pane.openChat(files.largeChat) != files.largeChatRows || pane.openNote(files.note) <= 0) {
        std::fprintf(stderr, "chat-open: the chat or the note did not open\n");
        return;
    }
    // The two take turns and each keeps its quickest run, so that a busy
    // moment of the machine weighs on neither.
    double chat = std::numeric_limits<double>::infinity();
    double note = std::numeric_limits<double>::infinity();
    for (int round = 0; round < 7; ++round) {
        pane.close();
        chat = std::min(chat, bench::bestMilliseconds(1, [&] {
                            benchmark::DoNotOptimize(pane.openChat(files.largeChat));
                        }));
        pane.close();
        note = std::min(note, bench::bestMilliseconds(
                                  1, [&] { benchmark::DoNotOptimize(pane.openNote(files.note)); }));
    }
    bench::printCompareLine("chat-open", chat, "note-open", note);
}

void measureOpenMemory(Pane& pane, const Files& files) {
    pane.close();
    // Fonts, styles and the pane's own views are loaded by the small chat.
    pane.openChat(files.smallChat);
    pane.close();
    const qint64 before = statusBytes("VmRSS:");
    if (before < 0 || !resetPeakResidentSize()) {
        std::fprintf(stderr, "memory chat-open: the resident size cannot be read\n");
        return;
    }
    pane.openChat(files.largeChat);
    const qint64 peak = statusBytes("VmHWM:") - before;
    const double megabyte = 1024.0 * 1024.0;
    std::printf("memory chat-open: peak %.1f MB, file %.1f MB, ratio %.2f\n", peak / megabyte,
                files.largeChatBytes / megabyte, double(peak) / double(files.largeChatBytes));
}

// A key typed into the input of the pane's chat, then painted.
void typeKey(Pane& pane, int key, const QString& text) {
    ChatInputTextView* input = pane.chat()->inputTextView();
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(input, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(input, &up);
    QCoreApplication::processEvents();
    paintOnce(pane.window());
}

// The small and the large chat side by side, each in a window of its own,
// take turns at a round (which gives its mean time of a step); each keeps its
// quickest round, and the scale line compares the two.
void scaleSideBySide(std::string_view name, const Files& files,
                     const std::function<double(Pane&)>& round) {
    Pane small(files.folder.path());
    Pane large(files.folder.path());
    small.openChat(files.smallChat);
    large.openChat(files.largeChat);
    std::array<double, 2> best{std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::infinity()};
    for (int turn = 0; turn < 10; ++turn) {
        for (size_t side = 0; side < 2; ++side) {
            best[side] = std::min(best[side], round(side == 0 ? small : large));
        }
    }
    bench::printScaleLine(name, best[0], best[1]);
    small.close();
    large.close();
}

// A key typed into the input beside the chat.
void scaleKeystroke(const Files& files) {
    scaleSideBySide("chat-keystroke", files, [](Pane& pane) {
        pane.chat()->inputTextView()->setFocus();
        const double mean =
            bench::meanMilliseconds(20, [&] { typeKey(pane, Qt::Key_A, QStringLiteral("a")); });
        for (int key = 0; key < 20; ++key) {
            typeKey(pane, Qt::Key_Backspace, QString());
        }
        return mean;
    });
}

// One step of the window's edge dragged across the chat, 15 pixels as a
// drag moves it, laid out and painted; the steps go narrower and back.
void scaleResize(const Files& files) {
    scaleSideBySide("chat-resize", files, [](Pane& pane) {
        QWidget& window = pane.window();
        const int wide = window.width();
        int step = 0;
        return bench::meanMilliseconds(20, [&] {
            window.resize(++step % 2 == 1 ? wide - 15 : wide, window.height());
            QCoreApplication::processEvents();
            paintOnce(window);
        });
    });
}

void compareSecretOpen(Pane& pane, const Files& files) {
    pane.close();
    if (pane.openAndUnlockChat(files.sealedChat) != files.largeChatRows ||
        openSealedChatInOneDecode(files.sealedChat) != files.largeChatRows) {
        std::fprintf(stderr, "secret-chat-open-to-unlocked: the two opens disagree\n");
        return;
    }
    double ours = std::numeric_limits<double>::infinity();
    double reference = std::numeric_limits<double>::infinity();
    for (int round = 0; round < 7; ++round) {
        pane.close();
        ours = std::min(ours, bench::bestMilliseconds(1, [&] {
                            benchmark::DoNotOptimize(pane.openAndUnlockChat(files.sealedChat));
                        }));
        reference =
            std::min(reference, bench::bestMilliseconds(1, [&] {
                         benchmark::DoNotOptimize(openSealedChatInOneDecode(files.sealedChat));
                     }));
    }
    bench::printCompareLine("secret-chat-open-to-unlocked", ours, "one-decode", reference);
}

// The time the main thread spends on a step, past the time it sleeps in the
// event loop waiting for the step's background work: how long the window is
// held up, whether by work of its own or by waiting for another thread.
class MainThreadShare {
public:
    MainThreadShare() {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        blocks_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                   [this] { blockedSince_ = Clock::now(); });
        wakes_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] {
            if (blockedSince_) {
                asleep_ += Clock::now() - *blockedSince_;
                blockedSince_.reset();
            }
        });
    }
    ~MainThreadShare() {
        QObject::disconnect(blocks_);
        QObject::disconnect(wakes_);
    }
    MainThreadShare(const MainThreadShare&) = delete;
    MainThreadShare& operator=(const MainThreadShare&) = delete;

    template <typename Step> double milliseconds(Step&& step) {
        asleep_ = {};
        const auto start = Clock::now();
        step();
        const std::chrono::duration<double, std::milli> busy = Clock::now() - start - asleep_;
        return busy.count();
    }

private:
    using Clock = std::chrono::steady_clock;
    QMetaObject::Connection blocks_;
    QMetaObject::Connection wakes_;
    std::optional<Clock::time_point> blockedSince_;
    Clock::duration asleep_{};
};

void compareSwitchAway(Pane& pane, const Files& files) {
    const QUrl sealedChat = QUrl::fromLocalFile(files.sealedChat);
    const auto waitForChatSaves = [&] {
        waitFor([&] { return !ChatFileQueue::isBusy(sealedChat); });
    };
    MainThreadShare share;
    double switching = std::numeric_limits<double>::infinity();
    double alone = std::numeric_limits<double>::infinity();
    for (int round = 0; round < 5; ++round) {
        pane.close();
        waitForChatSaves();
        alone = std::min(alone, share.milliseconds([&] { pane.openNote(files.shortNote); }));
        pane.close();
        if (pane.openAndUnlockChat(files.sealedChat) <= 1) {
            std::fprintf(stderr, "chat-switch-away: the sealed chat did not open\n");
            return;
        }
        ChatViewController* chat = pane.chat();
        const int rows = int(chat->chatModel()->messages.size());
        chat->deleteMessage(chat->chatModel()->messages.last());
        switching =
            std::min(switching, share.milliseconds([&] { pane.openNote(files.shortNote); }));
        waitForChatSaves();
        if (openSealedChatInOneDecode(files.sealedChat) != rows - 1) {
            std::fprintf(stderr, "chat-switch-away: the sealed chat's save did not land\n");
            return;
        }
    }
    pane.close();
    waitForChatSaves();
    bench::printCompareLine("chat-switch-away", switching, "note-open", alone);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    ApplicationStartup::configure();
    installServices();
    Files files;
    UserDefaults::setStandard(
        std::make_shared<UserDefaults>(files.folder.filePath(QStringLiteral("defaults.json"))));
    if (!files.write()) {
        std::fprintf(stderr, "chat_large_bench: the files cannot be written\n");
        return 1;
    }
    {
        Pane pane(files.folder.path());
        measureOpenMemory(pane, files);
        compareOpen(pane, files);
        compareSecretOpen(pane, files);
        compareSwitchAway(pane, files);
        pane.close();
    }
    scaleKeystroke(files);
    scaleResize(files);
    UserDefaults::setStandard(nullptr);
    return 0;
}
