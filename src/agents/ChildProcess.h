#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

// One child process with pipes on its three standard streams, started in a
// session and process group of its own so that stopping it also stops what
// it started: no orphans are left behind.
//
// A reader thread takes the child's standard output as raw chunks and hands
// them to the output handler, discards its standard error (so a talkative
// child never blocks on a full pipe), and calls the end handler exactly once
// when the output ends or the child exits, whichever comes first; output
// written before an exit is delivered before the end. Both handlers run on
// the reader thread and must not call stop().
//
// Every wait is bounded: writes take a deadline, and stop() asks with SIGTERM,
// waits at most its grace period, then kills with SIGKILL and reaps.
class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;

    struct Handlers {
        std::function<void(QByteArrayView chunk)> output;
        // Takes the child's standard error as raw chunks; when empty, standard
        // error is read and dropped.
        std::function<void(QByteArrayView chunk)> error;
        // Why the child is gone, as a short developer text ("the output ended",
        // "the process exited with status 1").
        std::function<void(const QString& reason)> ended;
    };

    // Starts program (an absolute path) with arguments. environment holds
    // "KEY=value" entries; none means the child inherits ours. The child runs
    // in workingDirectory, or in ours when it is empty. The child's signal
    // dispositions and mask are reset to the defaults. The error names the
    // system's reason.
    static std::expected<std::unique_ptr<ChildProcess>, QString>
    start(const QString& program, const QStringList& arguments,
          const std::optional<QStringList>& environment, Handlers handlers,
          const QString& workingDirectory = {});

    // What a child run by run() wrote, and whether it ended by itself before
    // the time-out.
    struct Transcript {
        QByteArray output;
        QByteArray error;
        bool ended = false;
    };

    // Starts program as start() does with its input closed, waits for its end
    // for at most timeout, then stops it. Blocks the calling thread; the error
    // is start()'s, or PeerBufferLimit's when the child wrote more than that
    // bound to one stream (it is stopped at once).
    static std::expected<Transcript, QString> run(const QString& program,
                                                  const QStringList& arguments,
                                                  const std::optional<QStringList>& environment,
                                                  std::chrono::milliseconds timeout);

    // Stops the child with a grace period of two seconds.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    qint64 pid() const;
    // How the child ended: its exit status, or the number of the signal that
    // ended it; none while it runs. Kept after stop().
    std::optional<int> terminationStatus() const;

    // Writes all of bytes to the child's standard input, waiting for room in
    // the pipe until deadline. Fails, without raising SIGPIPE, when the child
    // closed its input or exited, or when the deadline passes.
    std::expected<void, QString> write(QByteArrayView bytes, Clock::time_point deadline);

    // Closes the child's standard input; the child sees the end of its input.
    void closeInput();

    // Closes the input, sends SIGTERM to the child's process group, waits up
    // to grace for the child to exit, then sends SIGKILL to the group, reaps
    // the child and stops the reader thread. Returns at the first check that
    // finds the child gone. Calling it again does nothing.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(2));

private:
    struct State;
    explicit ChildProcess(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace quillmar
