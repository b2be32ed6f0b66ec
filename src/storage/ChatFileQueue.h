#pragma once

#include <QString>
#include <QUrl>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

// The work on one chat file that must happen in order: its saves, the seal
// and the plain write-back of Secret Content, and the reads that must find
// what those leave (an unlock). Each piece runs off the main thread, one at a
// time, in the order asked, and its end runs on the main thread before the
// next piece starts, so that each starts from the file, and the chat, as the
// one before left them.
//
// The queue belongs to the file, not to the pane that asked for the work: a
// pane that goes (the person opened something else, or locked the chat)
// leaves its pending pieces here, and they still land, before any piece that
// a pane which opened the file again asks for later. A rename or move made
// through the program takes the queue along (relocate()), so pieces not yet
// started work at the file's new place. The quit and a termination wait for
// every queue, bounded (finishAll()). Main thread only.
class ChatFileQueue : public std::enable_shared_from_this<ChatFileQueue> {
    struct Passkey {};

public:
    // What the main thread does with the outcome of a piece, once it ended.
    using End = std::function<void()>;
    // A piece's work, off the main thread.
    using Work = std::function<End()>;
    // Called on the main thread when a piece's turn comes, with the file's
    // path then: the work to run, none when nothing is left to do.
    using Turn = std::function<std::optional<Work>(const QString& path)>;

    ChatFileQueue(Passkey, QString path);

    // The queue of the file at url, made when it has none.
    static std::shared_ptr<ChatFileQueue> of(const QUrl& url);
    // Whether a piece for the file at url runs or waits.
    static bool isBusy(const QUrl& url);
    // After the item at from moved to to: the queues of the files at or
    // below it follow. Pieces still waiting at the new place belonged to a
    // file that is no longer there, and are dropped.
    static void relocate(const QUrl& from, const QUrl& to);
    // Runs the pieces of every queue to their end on the calling thread,
    // waiting for those under way, until none is left or longest has passed;
    // true when none is left.
    static bool finishAll(std::chrono::milliseconds longest);
    // Whether pieces are being run to their end by finish() or finishAll():
    // the pane or the application is going, and nobody is there to answer a
    // question.
    static bool isFinishing();

    // Queues a piece after those asked before. With a key, a piece of that
    // key still waiting for its turn is replaced in its place: a save asked
    // again before the one asked last started makes one write.
    void enqueue(Turn turn, const void* key = nullptr);
    // Queues a piece before those waiting: the rest of the piece that just
    // ended (a save to make again at the file's new place).
    void enqueueFirst(Turn turn);
    // Runs this queue's pieces to their end on the calling thread until none
    // is left or the deadline (none: no bound) passed; true when none is
    // left.
    bool finish(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
    // The file's path now.
    const QString& path() const { return path_; }

private:
    struct Waiting {
        Turn turn;
        const void* key = nullptr;
    };
    struct Running;

    bool isIdle() const { return !running_ && waiting_.empty(); }
    // Prepares the waiting pieces in order until one has work, and runs that
    // one off the main thread; leaves the registry once nothing is left.
    void startNext();
    void finishRunning(const std::shared_ptr<Running>& running);

    QString path_;
    std::deque<Waiting> waiting_;
    std::shared_ptr<Running> running_;
    // A turn is being prepared: a piece it queues waits for startNext()'s loop.
    bool isPreparing_ = false;
};

} // namespace quillmar
