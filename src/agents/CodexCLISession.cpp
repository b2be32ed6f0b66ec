/*
 * Drives one chat turn as a line-by-line JSON exchange with a child process. launch() prepares and
 * starts the child and sends request 1; handleLine() answers each reply with the next request, 2
 * for the thread and 3 for the turn, and passes notifications on to handleNotification(), which
 * streams text to the caller. The turn can end by completion, a server error, the child's exit or
 * a cancel, and whichever reaches finish() first decides the result. After that completed_
 * silences later events, and cleanUp() stops the child and releases the session's hold on itself.
 */
#include "agents/CodexCLISession.h"

#include "agents/AgentJSON.h"
#include "agents/CodexCLIAppServerArguments.h"
#include "agents/CodexCLIService.h"
#include "agents/SessionQueue.h"
#include "platform/core/Dispatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

namespace quillmar {

namespace {

using agentjson::makeObject;

AgentError codexError(const QString& message, qint64 code) {
    return {QStringLiteral("CodexCLIService"), code, message};
}

QString serverErrorMessage(const JSONValue& error) {
    //: AI chat error
    return agentjson::string(error, u"message")
        .value_or(QCoreApplication::translate("CodexCLIService", "Codex CLI returned an error."));
}

// False for a null value as well as for an empty object, so notifications without usable params
// are ignored.
bool hasMembers(const JSONValue& params) {
    return params.objectValue() && !params.objectValue()->empty();
}

} // namespace

const QString CodexCLISession::developerInstructions = QStringLiteral(
    "You are Quillmar AI for note writing, summarizing, editing, and Q&A. Answer directly and "
    "briefly. Never run shell commands, edit files directly, run scripts, or call your own "
    "built-in, MCP, plugin, or computer-use tools. Use only the user prompt and provided "
    "note/file context. If the prompt lists Quillmar tools, request them only as text in the "
    "<quillmar_tool_call> format it describes; Quillmar runs them and sends the results in a "
    "later prompt.");

// Only stores the turn's data; nothing runs before start(). The session must be owned by a
// std::shared_ptr, because start() calls shared_from_this().
CodexCLISession::CodexCLISession(QString model, std::optional<QString> reasoningEffort,
                                 std::optional<QString> serviceTier, QString prompt,
                                 std::function<void(const QString&)> onDelta,
                                 std::function<void()> onNewMessage, Completion onCompletion,
                                 CodexCLIService& service, CodexCLISessionTimeouts timeouts)
    : model_(std::move(model))
    , reasoningEffort_(std::move(reasoningEffort))
    , serviceTier_(std::move(serviceTier))
    , prompt_(std::move(prompt))
    , onDelta_(std::move(onDelta))
    , onNewMessage_(std::move(onNewMessage))
    , onCompletion_(std::move(onCompletion))
    , service_(service)
    , timeouts_(timeouts)
    , queue_(makeSessionQueue(QStringLiteral("com.quillmar.codex-cli-session"))) {}

// Defined here, where QTemporaryDir is a complete type; the header only declares it, and
// std::unique_ptr needs the full type to delete it.
CodexCLISession::~CodexCLISession() = default;

void CodexCLISession::start() {
    queue_->async([self = shared_from_this()] {
        // A deliberate reference cycle that keeps the session alive while the child works, even if
        // the caller drops its pointer. cleanUp() breaks it, so each way out of the turn has to
        // reach cleanUp().
        self->selfRetain_ = self;
        self->launch();
    });
}

void CodexCLISession::cancel() {
    {
        // Under the lock there are two cases. Before the child is started, the turn is finished
        // here and launch() then sees completed_ and does not start it. Once launched_ is set,
        // finishing is left to cancelOnQueue(), so that the interrupt can go out first.
        const std::lock_guard lock(launchMutex_);
        if (!launched_) {
            //: AI chat error
            finish(codexError(QCoreApplication::translate("CodexCLIService", "Cancelled."), 2));
        }
    }
    // A weak pointer is enough: if the session is already gone, there is nothing left to stop.
    queue_->async([weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->cancelOnQueue();
        }
    });
}

void CodexCLISession::launch() {
    // Reached with completed_ set when cancel() came before the queue got here. The flag is
    // checked again after each slow step below, since cancel() can set it from another thread in
    // the meantime.
    if (completed_) {
        cleanUp();
        return;
    }
    const auto resolution = service_.resolve(false);
    if (completed_) {
        cleanUp();
        return;
    }
    if (!resolution) {
        end(codexError(CodexCLIService::executableNotFoundMessage(), 1));
        return;
    }
    // The first callback runs the probing commands on this queue; the second reports a cancel
    // between them, so that the remaining probes can be given up.
    const QStringList arguments = CodexCLIAppServerArguments::appServerArguments(
        [&](const QStringList& probe) { return service_.runCommand(*resolution, probe); },
        [this] { return completed_.load(); });
    if (completed_) {
        cleanUp();
        return;
    }
    // QTemporaryDir replaces the XXXXXX with random characters, giving each session its own
    // folder, and deletes the folder when the object is destroyed in cleanUp().
    workFolder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                  QStringLiteral("/quillmar-codex-XXXXXX"));
    if (!workFolder_->isValid()) {
        end(AgentError{QString(processStartErrorDomain), 0, workFolder_->errorString()});
        return;
    }

    const std::weak_ptr<CodexCLISession> weak = weak_from_this();
    // Wraps a member function as a process callback. It holds the session weakly, because the
    // session owns the process and a strong pointer here would tie the two together beyond
    // cleanUp().
    const auto onQueue = [weak](auto member) {
        return [weak, member](auto&&... values) {
            if (const auto self = weak.lock()) {
                ((*self).*member)(values...);
            }
        };
    };
    {
        // The last check, the start and the setting of launched_ form one step for cancel().
        // Without the lock a cancel could slip in between the check and the start, and a child
        // would be started for a turn already reported as cancelled.
        const std::lock_guard lock(launchMutex_);
        if (completed_) {
            cleanUp();
            return;
        }
        auto process = AgentProcess::start(
            resolution->executable, arguments, resolution->environment, workFolder_->path(), queue_,
            {.line = onQueue(&CodexCLISession::handleLine),
             .standardError = onQueue(&CodexCLISession::handleStandardError),
             .ended = onQueue(&CodexCLISession::handleTermination),
             .failed = onQueue(&CodexCLISession::handleFailure)});
        if (!process) {
            end(AgentError{QString(processStartErrorDomain), 0, process.error()});
            return;
        }
        process_ = std::move(*process);
        launched_ = true;
    }
    // Sent after the lock is released, since a write may wait for the child and cancel() would
    // have to wait with it. The reply with id 1 sets off the rest of the exchange in handleLine().
    send(makeObject(
        {{QStringLiteral("method"), QStringLiteral("initialize")},
         {QStringLiteral("id"), 1},
         {QStringLiteral("params"),
          makeObject(
              {{QStringLiteral("clientInfo"),
                makeObject({{QStringLiteral("name"), QStringLiteral("quillmar")},
                            {QStringLiteral("title"), QStringLiteral("Quillmar")},
                            {QStringLiteral("version"), QCoreApplication::applicationVersion()}})},
               {QStringLiteral("capabilities"),
                makeObject({{QStringLiteral("experimentalApi"), true},
                            {QStringLiteral("requestAttestation"), false}})}})}}));
}

void CodexCLISession::send(const JSONValue& message) {
    if (process_) {
        // A child that does not read ends the turn in another way: its exit,
        // a cancel.
        [[maybe_unused]] const auto written =
            process_->writeLine(message.compactJSON(), timeouts_.write);
    }
}

void CodexCLISession::handleStandardError(const QString& text) {
    stderrBuffer_.append(text);
}

void CodexCLISession::handleLine(const QString& line) {
    // Nothing reaches the caller after onCompletion, not even the rest of a
    // read that held "turn/completed".
    if (completed_) {
        return;
    }
    // Lines that are not a JSON object are skipped and do not end the turn.
    const auto message = JSONValue::parse(line.toUtf8());
    if (!message || !message->objectValue()) {
        return;
    }
    // A method marks a notification, so this test comes before the reply handling; what follows
    // deals only with replies to this session's own requests.
    if (const auto method = agentjson::string(*message, u"method")) {
        const JSONValue* params = agentjson::member(*message, u"params");
        handleNotification(*method, params && params->objectValue() ? *params : JSONValue());
        return;
    }
    // An error reply to any of the requests ends the turn, so the id is not looked at first.
    const JSONValue* error = agentjson::member(*message, u"error");
    if (error && error->objectValue()) {
        end(codexError(serverErrorMessage(*error), 4));
        return;
    }
    const auto id = agentjson::integer(*message, u"id");
    // workFolder_ is still set here: cleanUp() resets it only once completed_ is true, and that
    // case returned above.
    const QString temporary = workFolder_->path();
    if (id == 1) {
        // Carries no id and so expects no reply, which is why "thread/start" can follow at once.
        send(makeObject({{QStringLiteral("method"), QStringLiteral("initialized")}}));
        send(makeObject(
            {{QStringLiteral("method"), QStringLiteral("thread/start")},
             {QStringLiteral("id"), 2},
             {QStringLiteral("params"),
              makeObject({{QStringLiteral("model"), model_},
                          {QStringLiteral("cwd"), temporary},
                          {QStringLiteral("sandbox"), QStringLiteral("read-only")},
                          {QStringLiteral("approvalPolicy"), QStringLiteral("never")},
                          {QStringLiteral("approvalsReviewer"), QStringLiteral("user")},
                          {QStringLiteral("serviceName"), QStringLiteral("Quillmar")},
                          {QStringLiteral("ephemeral"), true},
                          {QStringLiteral("developerInstructions"), developerInstructions}})}}));
    } else if (id == 2) {
        // The thread id sits at result.thread.id. Without it no turn can be addressed, so the
        // session ends with code 3.
        const JSONValue result(agentjson::object(*message, u"result"));
        const JSONValue thread(agentjson::object(result, u"thread"));
        const auto threadID = agentjson::string(thread, u"id");
        if (!threadID) {
            //: AI chat error
            end(codexError(QCoreApplication::translate("CodexCLIService",
                                                       "Codex CLI did not return a thread id."),
                           3));
            return;
        }
        // From here on cancelOnQueue() has a thread to interrupt.
        threadID_ = threadID;
        JSONValue::Object params{{QStringLiteral("threadId"), *threadID},
                                 {QStringLiteral("model"), model_},
                                 {QStringLiteral("cwd"), temporary},
                                 {QStringLiteral("approvalPolicy"), QStringLiteral("never")},
                                 {QStringLiteral("sandboxPolicy"),
                                  makeObject({{QStringLiteral("type"), QStringLiteral("readOnly")},
                                              {QStringLiteral("networkAccess"), false}})},
                                 {QStringLiteral("input"),
                                  JSONValue::Array{makeObject(
                                      {{QStringLiteral("type"), QStringLiteral("text")},
                                       {QStringLiteral("text"), prompt_},
                                       {QStringLiteral("text_elements"), JSONValue::Array()}})}}};
        // Effort and service tier are left out when unset or empty, rather than sent as empty
        // strings.
        if (reasoningEffort_ && !reasoningEffort_->isEmpty()) {
            params.emplace(QStringLiteral("effort"), *reasoningEffort_);
        }
        if (serviceTier_ && !serviceTier_->isEmpty()) {
            params.emplace(QStringLiteral("serviceTier"), *serviceTier_);
        }
        // The reply with id 3 has no branch of its own: the turn's text and its end arrive as
        // notifications.
        send(makeObject({{QStringLiteral("method"), QStringLiteral("turn/start")},
                         {QStringLiteral("id"), 3},
                         {QStringLiteral("params"), std::move(params)}}));
    }
}

void CodexCLISession::handleNotification(const QString& method, const JSONValue& params) {
    if (method == u"item/agentMessage/delta") {
        const auto delta = agentjson::string(params, u"delta");
        if (hasMembers(params) && delta && !delta->isEmpty()) {
            // Must come before the flag is set, because a new item id resets receivedAgentDelta_
            // for the new message.
            beginAgentMessage(agentjson::string(params, u"itemId"));
            receivedAgentDelta_ = true;
            deliverDelta(*delta);
        }
    } else if (method == u"item/completed") {
        const JSONValue* item = agentjson::member(params, u"item");
        if (!hasMembers(params) || !item || !item->objectValue() ||
            agentjson::string(*item, u"type") != u"agentMessage") {
            return;
        }
        beginAgentMessage(agentjson::string(*item, u"id"));
        const auto text = agentjson::string(*item, u"text");
        // The completed item repeats the whole text, so it is used only when no delta came for it.
        // After the deltas "Hel" and "lo" a final "Hello" is dropped; without deltas "Hello" is
        // delivered in one piece.
        if (!receivedAgentDelta_ && text && !text->isEmpty()) {
            receivedAgentDelta_ = true;
            deliverDelta(*text);
        }
    } else if (method == u"turn/completed") {
        end(std::nullopt);
    } else if (method == u"error") {
        // With willRetry true the server carries on by itself and the turn stays open. A missing
        // or non-boolean value counts as final and ends the turn.
        const JSONValue* retry = agentjson::member(params, u"willRetry");
        if (retry && retry->boolValue() == true) {
            return;
        }
        end(codexError(serverErrorMessage(JSONValue(agentjson::object(params, u"error"))), 4));
    }
}

// Tracks which message the text belongs to. If item "a" had text and "b" begins, onNewMessage
// fires before b's first text; if "a" stayed empty, or "b" is the first item, it does not. Text
// without an item id continues the current message.
void CodexCLISession::beginAgentMessage(const std::optional<QString>& itemID) {
    if (!itemID || itemID == agentMessageID_) {
        return;
    }
    const bool previousHadText = receivedAgentDelta_;
    agentMessageID_ = itemID;
    receivedAgentDelta_ = false;
    if (previousHadText && onNewMessage_) {
        dispatch::runOnMainThread([callback = onNewMessage_] { callback(); });
    }
}

void CodexCLISession::deliverDelta(const QString& text) {
    // The callback is copied into the closure, so it can still run after the session is gone.
    dispatch::runOnMainThread([callback = onDelta_, text] { callback(text); });
}

// Counts as an error only while the turn is open; after a normal end the child's exit is expected
// and ignored. The end of its standard error serves as the message when there is any, and the exit
// status as the code, or 1 when no status is known.
void CodexCLISession::handleTermination() {
    if (completed_) {
        return;
    }
    const QString tail = stderrBuffer_.messageTail();
    const int status = process_ ? process_->terminationStatus().value_or(1) : 1;
    end(codexError(
        tail.isEmpty()
            //: AI chat error
            ? QCoreApplication::translate(
                  "CodexCLIService", "Codex CLI app-server exited before the response completed.")
            : tail,
        status));
}

void CodexCLISession::handleFailure(const QString& reason) {
    if (!completed_) {
        end(codexError(reason, 1));
    }
}

// Second half of cancel(), on the queue that owns the process and the thread id. It cleans up even
// when the turn is already completed, as after a cancel before the launch.
void CodexCLISession::cancelOnQueue() {
    if (!completed_) {
        if (threadID_) {
            // Has to precede finish() and cleanUp(), as cleanUp() stops the child. Its reply is
            // not waited for.
            send(makeObject({{QStringLiteral("method"), QStringLiteral("turn/interrupt")},
                             {QStringLiteral("id"), 4},
                             {QStringLiteral("params"),
                              makeObject({{QStringLiteral("threadId"), *threadID_}})}}));
        }
        //: AI chat error
        finish(codexError(QCoreApplication::translate("CodexCLIService", "Cancelled."), 2));
    }
    cleanUp();
}

void CodexCLISession::finish(const std::optional<AgentError>& error) {
    // The atomic exchange lets exactly one caller through, although cancel() and the queue may
    // arrive here together. If "Cancelled." was first, a later failure is dropped.
    if (completed_.exchange(true)) {
        return;
    }
    dispatch::runOnMainThread([callback = onCompletion_, error] { callback(error); });
}

// The order matters: stopping the child can bring on handleTermination(), which must find
// completed_ already set or it would treat the exit as a failure.
void CodexCLISession::end(const std::optional<AgentError>& error) {
    finish(error);
    cleanUp();
}

void CodexCLISession::cleanUp() {
    // Dropped last: the session may go away with it.
    const auto keepUntilDone = std::move(selfRetain_);
    // The child is stopped before its working folder is removed. process_ itself stays set, so a
    // second call comes through here again.
    if (process_) {
        process_->stop(timeouts_.terminateGrace);
    }
    workFolder_.reset();
}

} // namespace quillmar
