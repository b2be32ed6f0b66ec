/*
 * Starts a program in its own session with pipes on its three standard streams and manages it
 * until it is reaped. start() spawns the child and a reader thread, which polls the pipes, the
 * exit and a wake pipe and calls the handlers on that thread. write() and closeInput() work on the
 * input from the caller's thread, under a mutex. stop() ends the whole process group, reaps the
 * child, wakes and joins the reader, and then closes the descriptors. run() combines these steps
 * to collect the output of a short-lived program.
 */
#include "agents/ChildProcess.h"

#include "platform/core/PeerBufferLimit.h"

#include <QFile>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The environment of this process, handed to the child when start() gets none.
extern char** environ;

namespace quillmar {

namespace {

QString systemError(const char* what, int code) {
    return QStringLiteral("%1: %2").arg(QLatin1StringView(what),
                                        QString::fromLocal8Bit(std::strerror(code)));
}

void closeDescriptor(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        // Marks the descriptor as closed, so closing it again does nothing and cannot hit a reused
        // number.
        fd = -1;
    }
}

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Rounds up, so 0.3 ms left gives 1 and not 0, which callers take as the deadline having passed.
// Past deadlines give 0, and the cap of one day keeps the count within an int.
int millisecondsUntil(ChildProcess::Clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - ChildProcess::Clock::now());
    return static_cast<int>(std::clamp<qint64>(left.count(), 0, 24 * 3600 * 1000));
}

// How the child ended, read without reaping it, so the pid stays reserved
// for the group kill in stop(); none while it runs.
std::optional<siginfo_t> exitInformation(pid_t pid) {
    siginfo_t info{};
    // With WNOHANG the call also succeeds while the child runs; si_pid then stays 0. WNOWAIT
    // leaves the child unreaped.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == 0) {
        return std::nullopt;
    }
    return info;
}

std::optional<QString> exitDescription(pid_t pid) {
    const auto info = exitInformation(pid);
    if (!info) {
        return std::nullopt;
    }
    // si_status is the exit status after a normal exit and the signal number otherwise, so the
    // code must be looked at first.
    if (info->si_code == CLD_EXITED) {
        return QStringLiteral("the process exited with status %1").arg(info->si_status);
    }
    return QStringLiteral("the process was ended by signal %1").arg(info->si_status);
}

} // namespace

// Shared by the caller's threads and the reader thread, which holds a plain pointer to it. The
// reader must therefore be joined before this is destroyed.
struct ChildProcess::State {
    pid_t pid = -1;
    int pidFd = -1; // -1 where the kernel has no process descriptors
    int inputFd = -1;
    int outputFd = -1;
    int errorFd = -1;
    // The reader polls this end; a byte written to wakeWrite makes it leave its loop.
    int wakeRead = -1;
    int wakeWrite = -1;
    Handlers handlers;
    // Guards inputFd, so it cannot be closed or reused in the middle of a write.
    std::mutex inputMutex;
    std::thread reader;
    // Set by the first stop(), so the one in the destructor does nothing after it.
    bool stopped = false;
    // Guards reaping, so the status is read either before it or from here.
    mutable std::mutex statusMutex;
    std::optional<int> reapedStatus;

    void read();
    bool waitForExit(Clock::time_point deadline) const;
};

// Waits for the child to exit, at most until deadline, without reaping it.
bool ChildProcess::State::waitForExit(Clock::time_point deadline) const {
    for (;;) {
        // Looked at before the deadline, so a child that has already exited is noticed even with
        // no time left.
        if (exitDescription(pid)) {
            return true;
        }
        const int left = millisecondsUntil(deadline);
        if (left == 0) {
            return false;
        }
        // A process descriptor becomes readable when the process exits, so this wakes at once.
        if (pidFd >= 0) {
            pollfd descriptor{pidFd, POLLIN, 0};
            ::poll(&descriptor, 1, left);
        } else {
            // Without a process descriptor, look again every 10 ms.
            ::poll(nullptr, 0, std::min(left, 10));
        }
    }
}

// Body of the reader thread. It runs until stop() wakes it, poll fails, or neither stream is open
// and the end has been reported.
void ChildProcess::State::read() {
    // One buffer serves both streams, so a view passed to a handler is valid during that call
    // only.
    std::vector<char> chunk(64 * 1024);
    bool outputOpen = true;
    bool errorOpen = true;
    bool ended = false;
    // Both the end of the output and the exit of the child lead here; the first one wins and the
    // handler is called once.
    const auto end = [&](const QString& reason) {
        if (!ended) {
            ended = true;
            handlers.ended(reason);
        }
    };
    // Reads what a stream holds now and hands it to deliver (which may be
    // empty: the bytes are dropped); false at the stream's end.
    const auto readStream = [&](int fd, const std::function<void(QByteArrayView)>& deliver,
                                bool untilEmpty) {
        for (;;) {
            const ssize_t count = ::read(fd, chunk.data(), chunk.size());
            if (count > 0) {
                if (deliver) {
                    deliver(QByteArrayView(chunk.data(), count));
                }
                // One chunk per round, so a steady stream of output cannot keep the loop from
                // seeing standard error or the wake pipe.
                if (!untilEmpty) {
                    return true;
                }
                continue;
            }
            if (count < 0 && errno == EINTR) {
                continue;
            }
            // EAGAIN means empty for now but still open. A count of 0 or another error ends the
            // stream.
            return count < 0 && errno == EAGAIN;
        }
    };
    const auto readOutput = [&](bool untilEmpty) {
        return readStream(outputFd, handlers.output, untilEmpty);
    };
    // Standard error is always read to the bottom, so a talkative child never
    // blocks on it; what was written before the end is delivered before it.
    const auto readError = [&] {
        if (errorOpen && !readStream(errorFd, handlers.error, true)) {
            errorOpen = false;
        }
    };

    for (;;) {
        // Room for the wake pipe, output, standard error and the exit. The wake pipe has slot 0
        // throughout; the others move up when one is left out.
        pollfd descriptors[4];
        nfds_t count = 0;
        descriptors[count++] = {wakeRead, POLLIN, 0};
        const nfds_t outputIndex = outputOpen ? count++ : 0;
        if (outputOpen) {
            descriptors[outputIndex] = {outputFd, POLLIN, 0};
        }
        const nfds_t errorIndex = errorOpen ? count++ : 0;
        if (errorOpen) {
            descriptors[errorIndex] = {errorFd, POLLIN, 0};
        }
        // The process descriptor stays readable after the exit, so polling it once the end is
        // reported would spin the loop.
        const bool watchExit = pidFd >= 0 && !ended;
        const nfds_t exitIndex = watchExit ? count++ : 0;
        if (watchExit) {
            descriptors[exitIndex] = {pidFd, POLLIN, 0};
        }
        // Just the wake pipe is left. The end has been reported by now, as each path that closes
        // the output calls end().
        if (count == 1) {
            break;
        }
        if (::poll(descriptors, count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Checked first, so stop() is not held up by pending data. What is left in the pipes is
        // dropped, and ended may not be called.
        if (descriptors[0].revents != 0) {
            break;
        }
        // Tests for any event, not just POLLIN: a closed pipe may report POLLHUP alone, and the
        // read then finds the end.
        if (outputOpen && descriptors[outputIndex].revents != 0 && !readOutput(false)) {
            outputOpen = false;
            // The output usually ends because the child exits: give it a
            // moment, so the reason can name the exit status.
            waitForExit(Clock::now() + std::chrono::milliseconds(100));
            // Error text must be delivered before the end, since the receiver may use it to
            // explain the exit.
            readError();
            end(exitDescription(pid).value_or(QStringLiteral("the output ended")));
        }
        // errorOpen is tested again because the branch above may just have closed the stream.
        if (errorOpen && descriptors[errorIndex].revents != 0) {
            readError();
        }
        // The branch above may have reported the end in this same round; end() then ignores the
        // second call.
        if (watchExit && descriptors[exitIndex].revents != 0) {
            // Output written before the exit is still in the pipes: deliver it
            // before reporting the end.
            if (outputOpen && !readOutput(true)) {
                outputOpen = false;
            }
            readError();
            end(exitDescription(pid).value_or(QStringLiteral("the process exited")));
        }
    }
}

std::expected<std::unique_ptr<ChildProcess>, QString>
ChildProcess::start(const QString& program, const QStringList& arguments,
                    const std::optional<QStringList>& environment, Handlers handlers,
                    const QString& workingDirectory) {
    // The -1 values let closeAll run after a failure at any step, skipping pipes not made yet.
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    int error[2] = {-1, -1};
    int wake[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int* pair : {input, output, error, wake}) {
            closeDescriptor(pair[0]);
            closeDescriptor(pair[1]);
        }
    };
    // O_CLOEXEC keeps these ends out of programs that other threads start meanwhile. The copies
    // made by dup2 for the child do not carry the flag.
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 ||
        ::pipe2(error, O_CLOEXEC) != 0 || ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Saved first, because closing descriptors may overwrite errno.
        const int code = errno;
        closeAll();
        return std::unexpected(systemError("pipe", code));
    }

    // Everything the child needs is built before spawning.
    const QByteArray programPath = QFile::encodeName(program);
    std::vector<QByteArray> argumentBytes{programPath};
    for (const QString& argument : arguments) {
        argumentBytes.push_back(argument.toUtf8());
    }
    // Holds pointers into argumentBytes, which must stay unchanged until the spawn. The null at
    // the end marks the end of the list.
    std::vector<char*> argv;
    for (QByteArray& argument : argumentBytes) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<QByteArray> environmentBytes;
    std::vector<char*> envp;
    // An empty list differs from no list: it starts the child with no variables at all, while no
    // list passes on ours.
    if (environment) {
        for (const QString& entry : *environment) {
            environmentBytes.push_back(entry.toUtf8());
        }
        for (QByteArray& entry : environmentBytes) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child runs these actions in order, so the pipe ends must be copied to 0, 1 and 2 before
    // everything from 3 up is closed.
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error[1], STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    const QByteArray directory = QFile::encodeName(workingDirectory);
    if (!directory.isEmpty()) {
        // Runs before the program is loaded, so a relative program path is resolved from this
        // directory.
        posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t allSignals;
    sigfillset(&allSignals);
    // Blocked and ignored signals would be inherited across the start; without this reset the
    // child might not react to the SIGTERM of stop().
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    // SETSID makes the child the leader of a new session and process group, which the group kill
    // in stop() relies on.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // Does not search PATH, so program must be a path. The error number is the return value, not
    // errno.
    const int spawned = ::posix_spawn(&pid, programPath.constData(), &actions, &attributes,
                                      argv.data(), environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        closeAll();
        return std::unexpected(systemError(programPath.constData(), spawned));
    }

    auto state = std::make_unique<State>();
    state->pid = pid;
    // Gives -1 on kernels without the call; the exit is then noticed through the end of the output
    // instead.
    state->pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (state->pidFd >= 0) {
        ::fcntl(state->pidFd, F_SETFD, FD_CLOEXEC);
    }
    // Moves our ends out and leaves -1, so closeAll closes just the child's ends. If we kept the
    // write end of the output open, its end would never be seen.
    state->inputFd = std::exchange(input[1], -1);
    state->outputFd = std::exchange(output[0], -1);
    state->errorFd = std::exchange(error[0], -1);
    state->wakeRead = std::exchange(wake[0], -1);
    state->wakeWrite = std::exchange(wake[1], -1);
    closeAll();
    // The two ends of a pipe have separate flags, so the child's standard streams stay blocking as
    // programs expect.
    for (int fd : {state->inputFd, state->outputFd, state->errorFd}) {
        setNonBlocking(fd);
    }
    state->handlers = std::move(handlers);
    State* reading = state.get();
    // Started last, once all the fields it reads are set. The State stays at the same address when
    // its unique_ptr is moved.
    state->reader = std::thread([reading] { reading->read(); });
    return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(state)));
}

ChildProcess::ChildProcess(std::unique_ptr<State> state)
    : state_(std::move(state)) {}

// Collects both streams until the child ends, a stream outgrows the bound or the timeout passes,
// then stops the child. A timeout alone is not an error: the transcript holds what had arrived.
std::expected<ChildProcess::Transcript, QString>
ChildProcess::run(const QString& program, const QStringList& arguments,
                  const std::optional<QStringList>& environment,
                  std::chrono::milliseconds timeout) {
    struct Collected {
        std::mutex mutex;
        std::condition_variable changed;
        Transcript transcript;
        bool tooLarge = false;

        // Past the bound the child is given up on: the wait ends at once.
        void append(QByteArray& stream, QByteArrayView chunk) {
            const std::lock_guard lock(mutex);
            if (tooLarge) {
                return;
            }
            // The bound applies to each stream separately. The chunk that would cross it is not
            // kept.
            if (stream.size() + chunk.size() > PeerBufferLimit::bytes()) {
                tooLarge = true;
                changed.notify_all();
                return;
            }
            stream.append(chunk);
        }
    };
    auto collected = std::make_shared<Collected>();
    auto child = start(program, arguments, environment,
                       {.output =
                            [collected](QByteArrayView chunk) {
                                collected->append(collected->transcript.output, chunk);
                            },
                        .error =
                            [collected](QByteArrayView chunk) {
                                collected->append(collected->transcript.error, chunk);
                            },
                        .ended =
                            [collected](const QString&) {
                                const std::lock_guard lock(collected->mutex);
                                collected->transcript.ended = true;
                                collected->changed.notify_all();
                            }});
    if (!child) {
        return std::unexpected(child.error());
    }
    (*child)->closeInput();
    {
        std::unique_lock lock(collected->mutex);
        // The condition is tested before waiting, so an end that came before this line is not
        // missed.
        collected->changed.wait_for(
            lock, timeout, [&] { return collected->transcript.ended || collected->tooLarge; });
    }
    // Stopping also stops the reader thread, so nothing is appended after this.
    (*child)->stop();
    const std::lock_guard lock(collected->mutex);
    if (collected->tooLarge) {
        return std::unexpected(PeerBufferLimit::tooLargeDescription());
    }
    return std::move(collected->transcript);
}

ChildProcess::~ChildProcess() {
    stop();
}

qint64 ChildProcess::pid() const {
    return state_->pid;
}

// Gives a bare number: exit status 9 and death by signal 9 both read as 9. Once stop() has reaped
// the child the stored value must be used, as the pid may then belong to another process.
std::optional<int> ChildProcess::terminationStatus() const {
    const std::lock_guard lock(state_->statusMutex);
    if (state_->reapedStatus) {
        return state_->reapedStatus;
    }
    const auto info = exitInformation(state_->pid);
    if (!info) {
        return std::nullopt;
    }
    return info->si_status;
}

// Holds the lock for the whole write, so bytes of two callers do not mix, and closeInput() and
// stop() wait for it. After an error, part of the bytes may already be in the pipe.
std::expected<void, QString> ChildProcess::write(QByteArrayView bytes, Clock::time_point deadline) {
    const std::lock_guard lock(state_->inputMutex);
    if (state_->inputFd < 0) {
        return std::unexpected(QStringLiteral("the input is closed"));
    }
    // A write to a pipe without a reader raises SIGPIPE, which would end this
    // process: block it on this thread and take back one we caused.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was already waiting is not ours, and must be left for its owner.
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;

    std::expected<void, QString> result;
    // A pipe may take less than asked for; the loop goes on from this offset.
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(state_->inputFd, bytes.data() + written,
                                      static_cast<size_t>(bytes.size() - written));
        if (count > 0) {
            written += count;
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && errno == EAGAIN) {
            const int left = millisecondsUntil(deadline);
            pollfd descriptor{state_->inputFd, POLLOUT, 0};
            // Apart from a timeout, each result of poll leads back to write, which then makes
            // progress or reports the real error.
            if (left == 0 || ::poll(&descriptor, 1, left) == 0) {
                result =
                    std::unexpected(QStringLiteral("the process did not read its input in time"));
                break;
            }
            continue;
        }
        // A child that has closed its input shows up here as EPIPE.
        result = std::unexpected(systemError("write", errno));
        break;
    }

    // Must come before the old mask is restored, or the waiting signal would be delivered at that
    // moment. The zero timeout keeps the call from blocking.
    if (!wasPending) {
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1) {
            const timespec noWait{0, 0};
            sigtimedwait(&pipeSignal, nullptr, &noWait);
        }
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    return result;
}

// The child reads the end of its input once the pipe is drained; later writes fail with a message.
void ChildProcess::closeInput() {
    const std::lock_guard lock(state_->inputMutex);
    closeDescriptor(state_->inputFd);
}

// The order matters: ask the group to end, wait, kill what remains, reap, then join the reader. It
// must not be called from a handler, since the reader thread cannot join itself.
void ChildProcess::stop(std::chrono::milliseconds grace) {
    State& state = *state_;
    if (std::exchange(state.stopped, true)) {
        return;
    }
    closeInput();
    // The child leads its own process group (its pid is the group id), and
    // stays unreaped until the end, so the id cannot be reused meanwhile.
    ::kill(-state.pid, SIGTERM);
    // Returns as soon as the child exits, so the full grace is spent only on one that ignores
    // SIGTERM.
    state.waitForExit(Clock::now() + grace);
    // Also ends what the child started and left running.
    ::kill(-state.pid, SIGKILL);
    {
        // Covers reaping and storing together, so terminationStatus() cannot look in between and
        // find neither.
        const std::lock_guard lock(state.statusMutex);
        int status = 0;
        // Waits without a limit, which SIGKILL keeps short, and tries again when a signal
        // interrupts it.
        while (::waitpid(state.pid, &status, 0) < 0 && errno == EINTR) {
        }
        state.reapedStatus = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
    }
    const char wake = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(state.wakeWrite, &wake, 1);
    // Joined before the descriptors are closed, or the reader could poll a number that has been
    // reused. The input was already closed above.
    state.reader.join();
    for (int* fd :
         {&state.pidFd, &state.outputFd, &state.errorFd, &state.wakeRead, &state.wakeWrite}) {
        closeDescriptor(*fd);
    }
}

} // namespace quillmar
