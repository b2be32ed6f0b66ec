/*
 * Runs a child process and matches its output lines to waiting requests. The calling thread enters
 * a numbered slot in the pending map, writes one line and sleeps on a condition variable; the
 * reader's callbacks split the output, fill the slot with that number and wake the caller. When
 * the server ends, the unfilled slots get the reason as their error. One mutex guards the slots,
 * the line buffer and that reason, while the process handle and the message counter belong to the
 * caller alone. A request needs a prior connect(), or it fails as not connected.
 */
#include "agents/ProcessMCPClient.h"

#include "agents/AgentCommandLine.h"
#include "agents/ChildProcess.h"
#include "agents/LineSplitter.h"
#include "agents/MCPServer.h"
#include "platform/core/PeerBufferLimit.h"
#include "platform/core/StrictUtf8.h"
#include "storage/Logger.h"

#include <QProcessEnvironment>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

namespace quillmar {

namespace {

// A server line that is not a message is logged only this far, so a huge or
// hostile line cannot flood the log.
constexpr qsizetype loggedLinePrefix = 200;

// How long a failed write waits for the reader to report the server's exit.
constexpr std::chrono::milliseconds exitReportGrace{500};

MCPClientError processError(const QString& detail) {
    return {MCPClientError::Kind::ProcessError, detail};
}

// Starts from our own environment and lets the overlay replace variables of the same name. A value
// of 5 is passed on as the text "5"; a name that cannot be passed on is left out without failing
// the launch.
QStringList childEnvironment(const QVariantMap& overlay) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = overlay.cbegin(); it != overlay.cend(); ++it) {
        // A name with "=" or NUL cannot be passed to a program.
        if (!it.key().isEmpty() && !it.key().contains(u'=') && !it.key().contains(QChar(0))) {
            environment.insert(it.key(), MCPServer::environmentText(it.value()));
        }
    }
    return environment.toStringList();
}

} // namespace

// What the caller and the reader's callbacks both touch. The client owns it, and the callbacks
// hold weak references.
struct ProcessMCPClient::Shared {
    std::mutex mutex;
    // Signalled when a slot is filled and when the server ends, so each wait tests its own
    // condition again.
    std::condition_variable answered;
    // Requests waiting for their response, by id; filled in by the reader.
    std::map<QString, std::optional<std::expected<MCPMessage, MCPClientError>>> pending;
    // Holds the bytes of a line that has not ended yet, between one chunk and the next.
    LineSplitter buffer;
    // Why the server is gone, once its output ended or it exited.
    std::optional<QString> ended;
    // Atomic because it is set and read without the mutex.
    std::atomic<bool> connected = false;

    // Reader thread: splits the output into lines and delivers responses.
    void processBuffer(QByteArrayView chunk);
    // Needs the mutex held by its caller, as it changes the pending slots without locking.
    void deliver(const QByteArray& line);
    // Takes the mutex itself, so code that already holds it must use endLocked() or it would
    // deadlock.
    void end(const QString& reason);
    // end() with the mutex held; the first reason stays.
    void endLocked(const QString& reason);
};

void ProcessMCPClient::Shared::processBuffer(QByteArrayView chunk) {
    const std::lock_guard lock(mutex);
    for (const QByteArray& line : buffer.append(chunk)) {
        deliver(line);
    }
    // Lines completed by this chunk have been delivered by now, so answers among them still count.
    // After an overflow the server is treated as gone and the open requests fail at once instead
    // of waiting for their time-outs.
    if (buffer.overflowed()) {
        endLocked(PeerBufferLimit::tooLargeDescription());
    }
}

void ProcessMCPClient::Shared::deliver(const QByteArray& line) {
    if (line.trimmed().isEmpty()) {
        return;
    }
    auto message = MCPMessage::decode(line);
    if (!message) {
        Logger::error(QStringLiteral("Failed to decode MCP message: ") + message.error(),
                      "processBuffer()", __LINE__);
        if (const auto text = decodeStrictUtf8(line, InitialByteOrderMark::drop)) {
            // A text of 250 is cut to its first 200 and gets an ellipsis; one of exactly 200 is
            // logged whole.
            const bool cut = text->size() > loggedLinePrefix;
            Logger::error(QStringLiteral("Raw message: ") +
                              text->first(cut ? loggedLinePrefix : text->size()) +
                              (cut ? QStringLiteral("…") : QString()),
                          "processBuffer()", __LINE__);
        }
        return;
    }
    if (!message->id) {
        return; // a notification of the server
    }
    const auto waiting = pending.find(*message->id);
    // An answer that comes after its request timed out finds no slot and is dropped. A second
    // answer to the same id does not replace the first, which the caller may not have collected
    // yet.
    if (waiting != pending.end() && !waiting->second) {
        waiting->second = std::move(*message);
        answered.notify_all();
    }
}

void ProcessMCPClient::Shared::end(const QString& reason) {
    const std::lock_guard lock(mutex);
    endLocked(reason);
}

void ProcessMCPClient::Shared::endLocked(const QString& reason) {
    if (ended) {
        return;
    }
    // A last line without its line feed still counts.
    deliver(buffer.takeRemainder());
    ended = reason;
    // Comes after the remainder is delivered: an answer in that last line has filled its slot by
    // now and is kept, and only the slots still empty get the error.
    for (auto& [id, outcome] : pending) {
        if (!outcome) {
            outcome = std::unexpected(processError(reason));
        }
    }
    answered.notify_all();
}

ProcessMCPClient::ProcessMCPClient(MCPServerConfig config, ProcessMCPClientTimeouts timeouts,
                                   LoginShell shell)
    : config_(std::move(config))
    , timeouts_(timeouts)
    , shell_(std::move(shell))
    , shared_(std::make_shared<Shared>()) {}

ProcessMCPClient::~ProcessMCPClient() {
    disconnect();
}

// Only the command is split; each further argument stays one word. The command "npx -y server"
// with the argument "my notes" gives four words, the last with its space. The "exec" makes the
// program take the shell's place, so the signals sent on stopping reach the server and not a shell
// in front of it.
QStringList ProcessMCPClient::launchArguments() const {
    // No shell reads the words, so a leading "~/" in any of them (a
    // configuration file, a folder to serve) is made the home folder here.
    QStringList words = AgentCommandLine::splitCommandLine(config_.command) + config_.args;
    for (QString& word : words) {
        word = LoginShell::expandTilde(word);
    }
    // The program and its arguments reach the shell as positional
    // parameters, so no character of them is ever read as shell syntax.
    return shell_.arguments(QStringLiteral("exec \"$@\""), words);
}

std::expected<void, MCPClientError> ProcessMCPClient::connect() {
    // Ends a server left from an earlier connect(), so a client never runs two.
    disconnect();
    // For an empty list value(0) gives an empty text, so a blank command is refused here. The
    // shell would otherwise run "exec" without a program and just exit.
    if (AgentCommandLine::splitCommandLine(config_.command).value(0).isEmpty()) {
        return std::unexpected(processError(QStringLiteral("no command is configured")));
    }
    {
        const std::lock_guard lock(shared_->mutex);
        // An old reason would make the next request fail at once, and an old partial line would be
        // joined to the new server's first one.
        shared_->ended.reset();
        shared_->buffer = LineSplitter();
    }
    std::optional<QStringList> environment;
    if (config_.env) {
        environment = childEnvironment(*config_.env);
    }
    // The callbacks do not keep the state alive: one that runs after the client is gone does
    // nothing, and one under way holds the state until it returns.
    const std::weak_ptr<Shared> weak = shared_;
    auto process = ChildProcess::start(shell_.path(), launchArguments(), environment,
                                       {.output =
                                            [weak](QByteArrayView chunk) {
                                                if (const auto shared = weak.lock()) {
                                                    shared->processBuffer(chunk);
                                                }
                                            },
                                        .ended =
                                            [weak](const QString& reason) {
                                                if (const auto shared = weak.lock()) {
                                                    shared->end(reason);
                                                }
                                            }});
    if (!process) {
        return std::unexpected(processError(process.error()));
    }
    process_ = std::move(*process);
    // Set before the handshake, so the client counts as connected even if that fails, until
    // disconnect().
    shared_->connected = true;
    return initialize();
}

std::expected<void, MCPClientError> ProcessMCPClient::initialize() {
    const auto object = [](std::initializer_list<std::pair<const QString, JSONValue>> members) {
        return JSONValue(JSONValue::Object(members));
    };
    MCPMessage request;
    request.method = QStringLiteral("initialize");
    request.params =
        object({{QStringLiteral("protocolVersion"), QStringLiteral("2024-11-05")},
                {QStringLiteral("capabilities"), object({{QStringLiteral("resources"), object({})},
                                                         {QStringLiteral("tools"), object({})}})},
                {QStringLiteral("clientInfo"),
                 object({{QStringLiteral("name"), QStringLiteral("Quillmar-Client")},
                         {QStringLiteral("version"), QStringLiteral("1.0.0")}})}});
    // The answer's content does not matter, an error member included.
    if (auto response = sendMessage(std::move(request), timeouts_.initialize); !response) {
        return std::unexpected(response.error());
    }
    // Sent only once the answer to "initialize" has come. It carries no id, so no slot is entered
    // and nothing is awaited.
    MCPMessage initialized;
    initialized.method = QStringLiteral("notifications/initialized");
    return sendNotification(initialized);
}

std::expected<MCPToolList, MCPClientError> ProcessMCPClient::listTools() {
    MCPMessage request;
    request.method = QStringLiteral("tools/list");
    auto response = sendMessage(std::move(request), timeouts_.listTools);
    if (!response) {
        return std::unexpected(response.error());
    }
    // This pointer and the one to the entries lead into the response, which has to stay in place
    // until the loop is done.
    const JSONValue::Object* result = response->result ? response->result->objectValue() : nullptr;
    if (!result) {
        return MCPToolList();
    }
    const auto tools = result->find(QStringLiteral("tools"));
    const JSONValue::Array* entries = tools == result->end() ? nullptr : tools->second.arrayValue();
    if (!entries) {
        return MCPToolList();
    }
    MCPToolList list;
    for (const JSONValue& entry : *entries) {
        auto tool = MCPTool::fromJSON(entry);
        // One bad entry drops the tools already read too, so a caller gets the full list or an
        // error, never a part of it.
        if (!tool) {
            return std::unexpected(
                MCPClientError{MCPClientError::Kind::InvalidResponse, tool.error()});
        }
        list.append(std::make_shared<MCPTool>(std::move(*tool)));
    }
    return list;
}

std::expected<QVariantMap, MCPClientError>
ProcessMCPClient::callTool(const QString& name, const QVariantMap& arguments) {
    MCPMessage request;
    request.method = QStringLiteral("tools/call");
    request.params =
        JSONValue::Object{{QStringLiteral("name"), name},
                          {QStringLiteral("arguments"), JSONValue::fromAny(arguments)}};
    auto response = sendMessage(std::move(request), timeouts_.callTool);
    if (!response) {
        return std::unexpected(response.error());
    }
    // Looked at before the result, so a response with both counts as failed.
    if (response->error) {
        return std::unexpected(
            MCPClientError{MCPClientError::Kind::ServerError, response->error->message});
    }
    if (!response->result) {
        return QVariantMap();
    }
    // A result that is not an object reads as an empty map, just like a missing one.
    return response->result->dictionaryValue().value_or(QVariantMap());
}

void ProcessMCPClient::disconnect() {
    // Without a process only the flag is cleared, so connect(), the destructor and a caller may
    // each call this in turn.
    if (process_) {
        process_->stop(timeouts_.terminateGrace);
        process_.reset();
    }
    shared_->connected = false;
}

bool ProcessMCPClient::isConnected() const {
    return shared_->connected;
}

std::expected<void, MCPClientError> ProcessMCPClient::write(const MCPMessage& message,
                                                            std::chrono::milliseconds timeout) {
    if (!process_) {
        return std::unexpected(MCPClientError{MCPClientError::Kind::NotConnected, {}});
    }
    // The line feed ends the message for the server, which reads one JSON text per line.
    auto written = process_->write(message.encoded() + '\n', ChildProcess::Clock::now() + timeout);
    if (!written) {
        return std::unexpected(processError(written.error()));
    }
    return {};
}

// Sends one request and blocks until its slot is filled or the time runs out. The message must
// have a method, which the time-out error quotes; its id is set here.
std::expected<MCPMessage, MCPClientError>
ProcessMCPClient::sendMessage(MCPMessage message, std::chrono::milliseconds timeout) {
    if (!process_) {
        return std::unexpected(MCPClientError{MCPClientError::Kind::NotConnected, {}});
    }
    // Taken before the write, so time spent writing shortens the wait: of 30 s, a write of 4 s
    // leaves 26 s for the answer.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The first request gets "1". The count goes on across a new connect(), so an id is not used
    // twice by one client.
    const QString id = QString::number(++messageId_);
    message.id = id;
    {
        // Entered before any byte is written, so a fast answer finds it.
        const std::lock_guard lock(shared_->mutex);
        // Tested under the same lock that enters the slot. If the server could end between the two
        // steps, nothing would fill the slot and the caller would wait out its full time.
        if (shared_->ended) {
            return std::unexpected(processError(*shared_->ended));
        }
        shared_->pending.emplace(id, std::nullopt);
    }
    const auto finish = [this, &id](std::expected<MCPMessage, MCPClientError> outcome) {
        const std::lock_guard lock(shared_->mutex);
        shared_->pending.erase(id);
        return outcome;
    };
    if (auto written = write(message, timeout); !written) {
        // A closed input mostly means the server exited: its exit says more
        // than the broken pipe, and the reader tells it a moment later.
        std::unique_lock lock(shared_->mutex);
        shared_->answered.wait_for(lock, exitReportGrace,
                                   [&] { return shared_->ended.has_value(); });
        // Copied while the mutex is held. If no end was reported within the grace period, the
        // write's own error is returned.
        const auto reason = shared_->ended;
        // finish() locks the same mutex, so it has to be free by then.
        lock.unlock();
        return finish(std::unexpected(reason ? processError(*reason) : written.error()));
    }
    std::unique_lock lock(shared_->mutex);
    // The reader fills slots but does not erase them, so the entry is there and the reference
    // stays valid while waiting. An answer that came before this point ends the wait at once.
    auto& outcome = shared_->pending.at(id);
    if (!shared_->answered.wait_until(lock, deadline, [&] { return outcome.has_value(); })) {
        // With the slot gone, an answer that still comes is ignored by deliver().
        shared_->pending.erase(id);
        return std::unexpected(
            processError(QStringLiteral("the server did not answer \"%1\" within %2 ms")
                             .arg(*message.method)
                             .arg(timeout.count())));
    }
    // Moved out before the erase, which destroys the entry this refers to.
    auto result = std::move(*outcome);
    shared_->pending.erase(id);
    return result;
}

std::expected<void, MCPClientError> ProcessMCPClient::sendNotification(const MCPMessage& message) {
    {
        const std::lock_guard lock(shared_->mutex);
        // Gives the reason the server ended instead of a bare write error. Without a process it
        // falls through to write(), which reports not connected. The lock ends with this block, so
        // the reader can go on delivering while the write blocks.
        if (process_ && shared_->ended) {
            return std::unexpected(processError(*shared_->ended));
        }
    }
    // No answer follows, so the listing's time-out bounds the write alone.
    return write(message, timeouts_.listTools);
}

} // namespace quillmar
