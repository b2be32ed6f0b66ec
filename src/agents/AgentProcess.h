#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

class ChildProcess;

namespace dispatch {
class SerialQueue;
}

// An agent program that speaks one JSON object per line on its standard
// streams, for one session. What the child writes reaches the session's
// serial queue in order: each whole line of standard output (trimmed, empty
// ones skipped, lines that are not UTF-8 dropped), standard-error text as it
// comes, and the end, once, after everything written before it. A line that
// outgrows PeerBufferLimit is reported once as a failure, and nothing the
// child writes afterwards is read as lines.
// The recent standard-error text of an agent, for the message of an early
// exit. It holds at most 20,000 characters (cut back to the last 10,000), so a
// talkative agent cannot grow it for good.
class StandardErrorBuffer {
public:
    void append(const QString& text);
    // The last 2,000 characters of the text trimmed of white space.
    QString messageTail() const;

private:
    QString text_;
};

class AgentProcess {
public:
    struct Events {
        std::function<void(const QString& line)> line;
        std::function<void(const QString& text)> standardError;
        std::function<void()> ended;
        std::function<void(const QString& reason)> failed;
    };

    // Starts program with arguments in workingDirectory; environment replaces
    // ours entirely. The error is the system's reason.
    static std::expected<std::unique_ptr<AgentProcess>, QString>
    start(const QString& program, const QStringList& arguments,
          const QMap<QString, QString>& environment, const QString& workingDirectory,
          std::shared_ptr<dispatch::SerialQueue> queue, Events events);

    ~AgentProcess();
    AgentProcess(const AgentProcess&) = delete;
    AgentProcess& operator=(const AgentProcess&) = delete;

    qint64 pid() const;
    // Writes line and a line feed, waiting for the child to read at most
    // timeout.
    std::expected<void, QString> writeLine(const QByteArray& line,
                                           std::chrono::milliseconds timeout);
    // The exit status, or the signal that ended the child; none while it runs.
    std::optional<int> terminationStatus() const;
    // SIGTERM, and SIGKILL after grace; also ends what the child started.
    void stop(std::chrono::milliseconds grace);

private:
    explicit AgentProcess(std::unique_ptr<ChildProcess> child);
    std::unique_ptr<ChildProcess> child_;
};

} // namespace quillmar
