/*
 * Runs one conversation with an agent process over line-based JSON-RPC, from finding the
 * executable to the final result. launch() starts the process and sends "initialize"; each reply
 * then triggers the next request: "session/new", possibly a model choice, then "session/prompt".
 * Agent messages enter through handleLine(), and results leave through callbacks posted to the
 * main thread. The work runs on queue_, except that cancel() may finish a run from the caller's
 * thread, which is why completed_ is atomic and launched_ is guarded by launchMutex_. Every ending
 * goes through finish() once and then cleanUp().
 */
#include "agents/ACPAgentSession.h"

#include "agents/ACPAgentService.h"
#include "agents/AgentCommandLine.h"
#include "agents/AgentJSON.h"
#include "agents/AgentProcess.h"
#include "agents/SessionQueue.h"
#include "platform/core/Dispatch.h"
#include "storage/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace quillmar {

namespace {

using agentjson::makeObject;

// Used both for the user's cancel and for a prompt the agent reports as cancelled. Code 2 sets it
// apart from a refusal, a timeout or a missing session id, which carry 1.
AgentError cancelledError() {
    //: AI chat error
    return ACPAgentService::makeError(QCoreApplication::translate("ACPAgentService", "Cancelled."),
                                      2);
}

AgentError noSessionIDError() {
    //: AI chat error
    return ACPAgentService::makeError(
        QCoreApplication::translate("ACPAgentService",
                                    "The agent did not return an ACP session id."),
        1);
}

// The 'g' format drops trailing zeros: 30000 ms reads "30" and 1500 ms reads "1.5".
QString secondsText(std::chrono::milliseconds duration) {
    return QString::number(static_cast<double>(duration.count()) / 1000.0, 'g', 12);
}

// A request id of the agent as it is echoed back: an integer (a number
// without its fraction) or text; none for other kinds.
std::optional<JSONValue> requestID(const JSONValue* id) {
    // Without a usable id, which includes a JSON null, handleLine() treats the message as a
    // notification and sends no answer.
    if (!id) {
        return std::nullopt;
    }
    if (id->stringValue()) {
        return *id;
    }
    if (id->intValue() || id->doubleValue()) {
        if (const auto number = agentjson::integer(*id)) {
            return JSONValue(*number);
        }
    }
    return std::nullopt;
}

} // namespace

// Only stores its arguments. The object must be owned by a shared_ptr before start(), which calls
// shared_from_this().
ACPAgentSession::ACPAgentSession(QString commandLine, QMap<QString, QString> extraEnvironment,
                                 QString prompt, JSONValue::Array mcpServers,
                                 QList<ACPAllowedServer> allowedServers, TextCallback onToolEvent,
                                 TextCallback onDelta, Completion onCompletion,
                                 ACPAgentSessionTimeouts timeouts)
    : commandLine_(std::move(commandLine))
    , extraEnvironment_(std::move(extraEnvironment))
    , prompt_(std::move(prompt))
    , mcpServers_(std::move(mcpServers))
    , policy_(std::move(allowedServers))
    , onToolEvent_(std::move(onToolEvent))
    , onDelta_(std::move(onDelta))
    , onCompletion_(std::move(onCompletion))
    , timeouts_(timeouts)
    , queue_(makeSessionQueue(QStringLiteral("com.quillmar.acp-agent-session"))) {}

// Defined here, where the QTemporaryDir that workFolder_ owns is a complete type and can be
// deleted.
ACPAgentSession::~ACPAgentSession() = default;

void ACPAgentSession::start() {
    queue_->async([self = shared_from_this()] {
        // The session holds itself from here until cleanUp(), so a caller may drop its pointer
        // while the agent runs. A path that ended without cleanUp() would leak the session.
        self->selfRetain_ = self;
        self->launch();
    });
}

// Works in two stages: an immediate finish if no process runs yet, then a step on the queue that
// tells a running agent and releases the resources. After an early finish the second stage only
// cleans up.
void ACPAgentSession::cancel() {
    {
        // Until the agent runs (the lookups of a launch may hang for a while)
        // the cancel ends the run at once; the launch then starts nothing.
        const std::lock_guard lock(launchMutex_);
        if (!launched_) {
            finish(cancelledError(), true);
        }
    }
    // The weak pointer keeps a late cancel from prolonging the life of a session that is already
    // gone.
    queue_->async([weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->cancelOnQueue();
        }
    });
}

// Looks at completed_ on entry, after the slow shell lookup and again under the lock, because
// cancel() can finish the run at any of these points. Those exits call cleanUp() and not end(), as
// the outcome has already been reported.
void ACPAgentSession::launch() {
    if (completed_) {
        cleanUp();
        return;
    }
    const QStringList tokens = AgentCommandLine::splitCommandLine(commandLine_);
    if (tokens.isEmpty() || tokens.front().isEmpty()) {
        //: AI chat error
        end(ACPAgentService::makeError(
            QCoreApplication::translate("ACPAgentService",
                                        "No command is configured for this agent."),
            1));
        return;
    }
    const LoginShell shell = LoginShell::user();
    // This lookup can take up to a shell's start-up time, so it runs without launchMutex_; holding
    // the lock would make cancel() wait for it.
    const auto executable = shell.resolveExecutable(tokens.front(), timeouts_.shellLookup);
    if (completed_) {
        cleanUp();
        return;
    }
    if (!executable) {
        //: AI chat error
        end(ACPAgentService::makeError(
            QCoreApplication::translate(
                "ACPAgentService",
                "Could not find '%1'. Install the agent and make sure it is on your shell "
                "PATH, or use an absolute path.")
                .arg(tokens.front()),
            1));
        return;
    }
    // No shell reads the arguments: a leading "~/" is made the home folder here.
    QStringList arguments = tokens.mid(1);
    for (QString& argument : arguments) {
        argument = LoginShell::expandTilde(argument);
    }
    // Built in order of rising priority, since a later insert replaces an equal key: the inherited
    // environment, then the login shell's PATH, then the vendor's own variables. A PATH set for
    // the vendor therefore wins over both others.
    QMap<QString, QString> environment;
    const QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    for (const QString& key : inherited.keys()) {
        environment.insert(key, inherited.value(key));
    }
    environment.insert(QStringLiteral("PATH"), loginShellPATH());
    environment.insert(extraEnvironment_);

    // Never the shared temporary folder itself: the agent gets a folder of its
    // own that nobody else can read or write.
    workFolder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                  QStringLiteral("/quillmar-agent-XXXXXX"));
    if (!workFolder_->isValid()) {
        end(AgentError{QString(processStartErrorDomain), 0, workFolder_->errorString()});
        return;
    }

    // The process callbacks hold the session weakly. The session owns the process, so strong
    // pointers would form a cycle that keeps both alive.
    const std::weak_ptr<ACPAgentSession> weak = weak_from_this();
    // Wraps a member function so that a callback arriving after the session is gone does nothing.
    const auto onQueue = [weak](auto member) {
        return [weak, member](auto&&... arguments) {
            if (const auto self = weak.lock()) {
                ((*self).*member)(arguments...);
            }
        };
    };
    {
        // The check, the start and launched_ = true form one step under the lock. A cancel() comes
        // either before it, and no process starts, or after it, and sees launched_ and leaves the
        // ending to cancelOnQueue(). Without the lock a cancel in between could report the end
        // while a process was still being started.
        const std::lock_guard lock(launchMutex_);
        if (completed_) {
            cleanUp();
            return;
        }
        auto process =
            AgentProcess::start(*executable, arguments, environment, workFolder_->path(), queue_,
                                {.line = onQueue(&ACPAgentSession::handleLine),
                                 .standardError = onQueue(&ACPAgentSession::handleStderr),
                                 .ended = onQueue(&ACPAgentSession::handleTermination),
                                 .failed = onQueue(&ACPAgentSession::handleFailure)});
        if (!process) {
            end(AgentError{QString(processStartErrorDomain), 0, process.error()});
            return;
        }
        process_ = std::move(*process);
        launched_ = true;
    }

    // The client offers neither file access nor a terminal, in line with handleRequest(), which
    // answers only permission requests.
    sendRequest(
        QStringLiteral("initialize"),
        makeObject(
            {{QStringLiteral("protocolVersion"), 1},
             {QStringLiteral("clientCapabilities"),
              makeObject(
                  {{QStringLiteral("fs"), makeObject({{QStringLiteral("readTextFile"), false},
                                                      {QStringLiteral("writeTextFile"), false}})},
                   {QStringLiteral("terminal"), false}})},
             {QStringLiteral("clientInfo"),
              makeObject({{QStringLiteral("name"), QStringLiteral("quillmar")},
                          {QStringLiteral("title"), QStringLiteral("Quillmar")},
                          {QStringLiteral("version"), QCoreApplication::applicationVersion()}})}}));
    // The timer starts once the process runs, so the shell lookup does not count. It is not
    // stopped when the agent answers; handleTimeout() decides whether it still matters. The queue
    // is captured on its own because the session may be gone when the timer fires.
    dispatch::runOnMainThreadAfter(timeouts_.initialize, [queue = queue_, weak] {
        queue->async([weak] {
            if (const auto self = weak.lock()) {
                self->handleTimeout();
            }
        });
    });
}

// Does nothing before the process exists. A failed write is logged but does not end the run here.
void ACPAgentSession::send(const JSONValue& message) {
    if (!process_) {
        return;
    }
    if (auto written = process_->writeLine(message.compactJSON(), timeouts_.write); !written) {
        Logger::error(QStringLiteral("Failed to write to ACP agent stdin: ") + written.error(),
                      "send(_:)", __LINE__);
    }
}

void ACPAgentSession::sendRequest(const QString& method, JSONValue params) {
    const qint64 id = ++nextRequestID_;
    // A response carries only the id, so the method is remembered to tell handleLine() which step
    // was answered. It is recorded before sending, so the entry exists by the time a reply can
    // arrive.
    pendingRequests_[id] = method;
    send(makeObject({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                     {QStringLiteral("id"), id},
                     {QStringLiteral("method"), method},
                     {QStringLiteral("params"), std::move(params)}}));
}

// Carries no id, so no reply is expected and nothing is added to pendingRequests_.
void ACPAgentSession::sendNotification(const QString& method, JSONValue params) {
    send(makeObject({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                     {QStringLiteral("method"), method},
                     {QStringLiteral("params"), std::move(params)}}));
}

void ACPAgentSession::respond(const JSONValue& id, JSONValue result) {
    send(makeObject({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                     {QStringLiteral("id"), id},
                     {QStringLiteral("result"), std::move(result)}}));
}

void ACPAgentSession::respondError(const JSONValue& id, qint64 code, const QString& message) {
    send(makeObject(
        {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
         {QStringLiteral("id"), id},
         {QStringLiteral("error"),
          makeObject({{QStringLiteral("code"), code}, {QStringLiteral("message"), message}})}}));
}

// Collected for the whole run but used only by handleTermination(), as the error text when the
// agent exits early.
void ACPAgentSession::handleStderr(const QString& text) {
    stderrBuffer_.append(text);
}

// Sorts one line into a request, a notification or a response and passes it on. Lines that are not
// a JSON object are skipped, so plain text an agent prints to its output does not end the run.
// Lines that arrive after the end are dropped.
void ACPAgentSession::handleLine(const QString& line) {
    if (completed_) {
        return;
    }
    const auto message = JSONValue::parse(line.toUtf8());
    if (!message || !message->objectValue()) {
        return;
    }
    // Missing params, or params of another kind, become an empty object, so the handlers can look
    // up members without checking first.
    const JSONValue* paramsMember = agentjson::member(*message, u"params");
    const JSONValue params = paramsMember && paramsMember->objectValue()
                                 ? *paramsMember
                                 : JSONValue(JSONValue::Object());
    // The method is tested before the id because both sides number their own requests: an agent's
    // request with id 1 must not be taken for the answer to our request 1.
    if (const auto method = agentjson::string(*message, u"method")) {
        if (const auto id = requestID(agentjson::member(*message, u"id"))) {
            handleRequest(*method, *id, params);
        } else {
            handleNotification(*method, params);
        }
        return;
    }
    const auto id = agentjson::integer(*message, u"id");
    if (!id) {
        return;
    }
    // A response to an unknown id is ignored, and so is a second response to the same id, because
    // the first one removes the entry.
    const auto pending = pendingRequests_.find(*id);
    if (pending == pendingRequests_.end()) {
        return;
    }
    // Copied before the erase, which destroys the string the iterator points to.
    const QString method = pending->second;
    pendingRequests_.erase(pending);
    const JSONValue* error = agentjson::member(*message, u"error");
    // Only an error object counts as a failure; a reply with "error": null goes on as a result.
    if (error && error->objectValue()) {
        handleError(method, *error);
        return;
    }
    const JSONValue result(agentjson::object(*message, u"result"));
    if (method == u"initialize") {
        handleInitializeResult(result);
    } else if (method == u"session/new") {
        // Any successful reply to a model choice leads on to the prompt; its content is not looked
        // at.
        handleSessionNewResult(result);
    } else if (method == u"session/set_config_option" || method == u"session/set_model") {
        sendPrompt();
    } else if (method == u"session/prompt") {
        handlePromptResult(result);
    }
}

void ACPAgentSession::handleInitializeResult(const JSONValue& result) {
    ACPAgentHandshake handshake;
    handshake.protocolVersion = agentjson::integer(result, u"protocolVersion").value_or(1);
    if (const JSONValue::Array* methods = agentjson::objectList(result, u"authMethods")) {
        for (const JSONValue& entry : *methods) {
            // A method without an id is left out; one without a name is listed under its id.
            if (const auto id = agentjson::string(entry, u"id")) {
                handshake.authMethods.append(
                    {*id, agentjson::string(entry, u"name").value_or(*id)});
            }
        }
    }
    // Kept for handleError(), which names these methods if a later request fails for lack of a
    // sign-in.
    authMethods_ = handshake.authMethods;
    // Chat turns and model listings go on to open a session; only the agent test needs the name
    // and version read below.
    if (!stopAfterHandshake) {
        sendSessionNew();
        return;
    }
    const JSONValue info(agentjson::object(result, u"agentInfo"));
    handshake.agentName = agentjson::string(info, u"title")
                              .value_or(agentjson::string(info, u"name").value_or(QString()));
    handshake.agentVersion = agentjson::string(info, u"version").value_or(QString());
    if (onHandshake) {
        dispatch::runOnMainThread([callback = onHandshake, handshake] { callback(handshake); });
    }
    // Ends without calling onCompletion_, because onHandshake has already been given the outcome.
    end(std::nullopt, false);
}

// The agent's working directory is the session's own temporary folder, the same one the process
// was started in. It is removed in cleanUp(), so files the agent leaves there do not outlast the
// run.
void ACPAgentSession::sendSessionNew() {
    sendRequest(QStringLiteral("session/new"),
                makeObject({{QStringLiteral("cwd"), workFolder_->path()},
                            {QStringLiteral("mcpServers"), mcpServers_}}));
}

void ACPAgentSession::handleSessionNewResult(const JSONValue& result) {
    const auto sessionID = agentjson::string(result, u"sessionId");
    if (!sessionID || sessionID->isEmpty()) {
        end(noSessionIDError());
        return;
    }
    // From here on cancelOnQueue() can name the session in its "session/cancel".
    sessionID_ = sessionID;
    const ACPModelSelection selection = ACPModelSelection::parse(result);
    if (fetchModelsOnly) {
        if (onModelsFetched) {
            dispatch::runOnMainThread(
                [callback = onModelsFetched, models = selection.models] { callback(models); });
        }
        // The list was delivered through onModelsFetched, so the completion, which stands for
        // failure in a listing, stays silent.
        end(std::nullopt, false);
        return;
    }
    const QString desired = desiredModel.value_or(QString()).trimmed();
    const bool listed = std::any_of(selection.models.cbegin(), selection.models.cend(),
                                    [&](const ACPModelInfo& model) { return model.id == desired; });
    // The prompt goes out at once when no switch is wanted, needed or possible. With models "a"
    // and "b" and "a" current, asking for "b" sends a switch first, while "a" or an unlisted "c"
    // goes straight to the prompt and the agent keeps "a".
    if (desired.isEmpty() || desired == selection.currentModelId || !listed ||
        !selection.selectMethod) {
        sendPrompt();
        return;
    }
    // Agents offer one of two ways to switch, each with its own parameters. Either way the prompt
    // waits for the reply, so that it runs on the chosen model.
    if (*selection.selectMethod == u"session/set_config_option") {
        sendRequest(*selection.selectMethod,
                    makeObject({{QStringLiteral("sessionId"), *sessionID_},
                                {QStringLiteral("configId"),
                                 selection.configId.value_or(QStringLiteral("model"))},
                                {QStringLiteral("value"), desired}}));
    } else {
        sendRequest(*selection.selectMethod, makeObject({{QStringLiteral("sessionId"), *sessionID_},
                                                         {QStringLiteral("modelId"), desired}}));
    }
}

// Reached directly from a new session, after a model switch, or after a failed switch.
void ACPAgentSession::sendPrompt() {
    if (!sessionID_) {
        end(noSessionIDError());
        return;
    }
    // Disarms handleTimeout(): the limit covers only the way to the prompt, and an answer may take
    // as long as it needs.
    promptSent_ = true;
    sendRequest(
        QStringLiteral("session/prompt"),
        makeObject({{QStringLiteral("sessionId"), *sessionID_},
                    {QStringLiteral("prompt"),
                     JSONValue::Array{makeObject({{QStringLiteral("type"), QStringLiteral("text")},
                                                  {QStringLiteral("text"), prompt_}})}}}));
}

// Only a refusal and a cancel are failures. A missing or other stop reason, such as "max_tokens",
// ends the turn without an error, and the text already streamed stands.
void ACPAgentSession::handlePromptResult(const JSONValue& result) {
    const QString stopReason =
        agentjson::string(result, u"stopReason").value_or(QStringLiteral("end_turn"));
    if (stopReason == u"refusal") {
        //: AI chat error
        end(ACPAgentService::makeError(
            QCoreApplication::translate("ACPAgentService", "The agent refused this request."), 1));
    } else if (stopReason == u"cancelled") {
        end(cancelledError());
    } else {
        end(std::nullopt);
    }
}

// A failed model choice is reported as a status and the turn goes on; any other error ends the
// run.
void ACPAgentSession::handleError(const QString& method, const JSONValue& error) {
    const qint64 code = agentjson::integer(error, u"code").value_or(0);
    if (method == u"session/set_config_option" || method == u"session/set_model") {
        //: AI chat status
        emitToolEvent(QCoreApplication::translate(
            "ACPAgentService", "Could not select the requested model; using the agent's default."));
        sendPrompt();
        return;
    }
    // The agent's code for a missing sign-in. It can answer any step, so the hint is built from
    // the methods saved at the handshake: "Login" and "API key" read "Login, API key".
    if (code == -32000) {
        QStringList names;
        for (const ACPAuthMethod& authMethod : authMethods_) {
            names.append(authMethod.name);
        }
        const QString joined = names.join(QStringLiteral(", "));
        const QString hint =
            joined.isEmpty()
                //: AI chat error
                ? QCoreApplication::translate(
                      "ACPAgentService",
                      "Sign in with the agent's own CLI in Terminal first, or set its API "
                      "key in the agent's Environment field, then try again.")
                //: AI chat error
                : QCoreApplication::translate(
                      "ACPAgentService",
                      "Sign in with the agent's own CLI (%1), or set its API key in the "
                      "agent's Environment field, then try again.")
                      .arg(joined);
        //: AI chat error
        end(ACPAgentService::makeError(
            QCoreApplication::translate("ACPAgentService", "The agent requires authentication. %1")
                .arg(hint),
            1));
        return;
    }
    const QString message = agentjson::string(error, u"message")
                                //: AI chat error
                                .value_or(QCoreApplication::translate(
                                    "ACPAgentService", "The agent returned an error."));
    // The method shows which step failed, as in "Bad request (session/new)", and the agent's own
    // code is passed on, or 0 if it sent none.
    end(ACPAgentService::makeError(message + QStringLiteral(" (") + method + u')', code));
}

// Turns progress updates into text and tool events. Other methods and other kinds of update are
// ignored, so an agent may send kinds this code does not know.
void ACPAgentSession::handleNotification(const QString& method, const JSONValue& params) {
    if (method != u"session/update") {
        return;
    }
    const JSONValue update(agentjson::object(params, u"update"));
    const QString kind = agentjson::string(update, u"sessionUpdate").value_or(QString());
    if (kind == u"agent_message_chunk") {
        const JSONValue content(agentjson::object(update, u"content"));
        const auto text = agentjson::string(content, u"text");
        // Content of another type, such as an image, and empty text produce no callback.
        if (agentjson::string(content, u"type") == u"text" && text && !text->isEmpty()) {
            dispatch::runOnMainThread([callback = onDelta_, text = *text] { callback(text); });
        }
    } else if (kind == u"tool_call") {
        const auto title = agentjson::string(update, u"title");
        if (title && !title->isEmpty()) {
            emitToolEvent(*title);
        }
    }
}

// Each request must get exactly one response, or the agent may wait for it indefinitely.
void ACPAgentSession::handleRequest(const QString& method, const JSONValue& id,
                                    const JSONValue& params) {
    if (method == u"session/request_permission") {
        const JSONValue toolCall(agentjson::object(params, u"toolCall"));
        // The user is asked only when a prompt is set and the policy does not allow the call
        // itself. In the other cases policy_.decide() answers at once, without a round trip to the
        // main thread.
        if (askPermission && !policy_.isToolCallAllowed(toolCall)) {
            askUserPermission(id, params,
                              agentjson::string(toolCall, u"title").value_or(QString()));
            return;
        }
        answerPermission(id, policy_.decide(params));
        return;
    }
    // -32601 is JSON-RPC's "method not found".
    respondError(id, -32601, QStringLiteral("Quillmar does not support ") + method + u'.');
}

// The answer comes back to the queue; a session that ended meanwhile drops it.
void ACPAgentSession::askUserPermission(const JSONValue& id, const JSONValue& params,
                                        const QString& title) {
    const std::weak_ptr<ACPAgentSession> weak = weak_from_this();
    // Everything is captured by value, since id and params refer to data of handleLine() that is
    // gone by the time the user answers. The weak pointer lets the session end while the question
    // is still open.
    dispatch::runOnMainThread([ask = askPermission, title, weak, queue = queue_, id, params] {
        ask(title, [weak, queue, id, params](bool allowed) {
            queue->async([weak, id, params, allowed] {
                if (const auto self = weak.lock(); self && !self->completed_) {
                    self->answerPermission(id, ACPPermissionPolicy::decide(params, allowed));
                }
            });
        });
    });
}

// Sends the decision to the agent in both cases; a blocked call is also shown to the user.
void ACPAgentSession::answerPermission(const JSONValue& id, const ACPPermissionDecision& decision) {
    if (decision.blockedTitle) {
        //: AI chat status
        emitToolEvent(QCoreApplication::translate("ACPAgentService", "Blocked: %1")
                          .arg(*decision.blockedTitle));
    }
    respond(id, decision.result);
}

void ACPAgentSession::emitToolEvent(const QString& text) {
    if (onToolEvent_) {
        dispatch::runOnMainThread([callback = onToolEvent_, text] { callback(text); });
    }
}

void ACPAgentSession::handleTimeout() {
    // The timer fires even in runs that went well, so it counts only while the run is open and the
    // prompt has not been sent.
    if (completed_ || promptSent_) {
        return;
    }
    //: AI chat error
    end(ACPAgentService::makeError(
        QCoreApplication::translate("ACPAgentService",
                                    "The agent did not respond within %1 seconds.")
            .arg(secondsText(timeouts_.initialize)),
        1));
}

// An exit before completion is an error even with status 0, since the reply to the pending step
// never came. The exit that follows a normal end or a cancel finds completed_ set and reports
// nothing.
void ACPAgentSession::handleTermination() {
    if (completed_) {
        return;
    }
    // The agent's last words on standard error usually explain more than the general message,
    // which is used only when there are none.
    const QString tail = stderrBuffer_.messageTail();
    //: AI chat error
    const QString message =
        tail.isEmpty() ? QCoreApplication::translate(
                             "ACPAgentService", "The agent exited before the response completed.")
                       : tail;
    // An agent that closed its output but still runs has no status yet: the
    // general code stands in.
    const int status = process_ ? process_->terminationStatus().value_or(1) : 1;
    end(ACPAgentService::makeError(message, status));
}

void ACPAgentSession::handleFailure(const QString& reason) {
    if (!completed_) {
        end(ACPAgentService::makeError(reason, 1));
    }
}

void ACPAgentSession::cancelOnQueue() {
    if (!completed_) {
        // The agent is told before finish() and cleanUp(), because cleanUp() stops the process.
        // Without a session id there is nothing to name, and the process is just stopped.
        if (sessionID_) {
            sendNotification(QStringLiteral("session/cancel"),
                             makeObject({{QStringLiteral("sessionId"), *sessionID_}}));
        }
        finish(cancelledError(), true);
    }
    // Runs even if the run was already complete, as after an early finish in cancel(), which
    // releases nothing itself.
    cleanUp();
}

void ACPAgentSession::finish(const std::optional<AgentError>& error, bool notify) {
    // The exchange lets exactly one caller through, even when cancel() on another thread competes
    // with the queue, so onCompletion_ is called at most once. With notify false the run is closed
    // all the same and no later error can be reported.
    if (completed_.exchange(true)) {
        return;
    }
    if (notify) {
        dispatch::runOnMainThread([callback = onCompletion_, error] { callback(error); });
    }
}

// The usual ending on the queue. Completion is marked first, so that the termination caused by
// stopping the process is not taken for a failure.
void ACPAgentSession::end(const std::optional<AgentError>& error, bool notify) {
    finish(error, notify);
    cleanUp();
}

// May run more than once for a session, for instance from launch() and then from cancelOnQueue(),
// so each step must tolerate being repeated.
void ACPAgentSession::cleanUp() {
    // Dropped last: the session may go away with it.
    const auto keepUntilDone = std::move(selfRetain_);
    // The process is stopped before its working folder is removed. It gets
    // timeouts_.terminateGrace for the stop.
    if (process_) {
        process_->stop(timeouts_.terminateGrace);
    }
    workFolder_.reset();
}

} // namespace quillmar
