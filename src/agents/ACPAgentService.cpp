/*
 * Builds agent sessions from a vendor's settings and configures each for one of three jobs: a chat
 * turn, a model listing or a handshake test. The jobs share makeSession and differ in the
 * callbacks and flags set on the session between its creation and start(). A chat turn also gets
 * the enabled MCP servers twice, as JSON for the agent and as the list for the permission policy.
 * A vendor without a command never gets a session; the outcome is then posted to the main thread
 * directly.
 */
#include "agents/ACPAgentService.h"

#include "agents/AgentCommandLine.h"
#include "agents/AgentJSON.h"
#include "agents/MCPService.h"
#include "platform/core/Dispatch.h"
#include "storage/KeychainStore.h"
#include "storage/VendorModel.h"

#include <QCoreApplication>

namespace quillmar {

namespace {

// Shared by the callbacks of one listing or test, all on the main thread: the
// first report wins.
class OnceFlag {
public:
    // Gives true to the first caller and false to every later one. It is const because it changes
    // the shared bool and not the member, so lambdas that are not mutable can call it.
    bool take() const { return !std::exchange(*reported_, true); }

private:
    // Copies of the flag share this one bool, which matters because the report lambda holding it
    // is itself copied into several callbacks.
    std::shared_ptr<bool> reported_ = std::make_shared<bool>(false);
};

} // namespace

ACPAgentService::ACPAgentService(ServerSource servers, VendorRefresh refresh,
                                 ACPAgentSessionTimeouts timeouts)
    : servers_(std::move(servers))
    , refresh_(std::move(refresh))
    , timeouts_(timeouts) {
    // The default asks the MCP service anew on each call, so a changed server list reaches the
    // next session and building the shared instance does not touch the service.
    if (!servers_) {
        servers_ = [] { return mcpService().servers(); };
    }
    if (!refresh_) {
        refresh_ = [](VendorModel& vendor) {
            KeychainStore keychain;
            vendor.loadKeychainValues(keychain);
        };
    }
}

ACPAgentService& ACPAgentService::shared() {
    static ACPAgentService service;
    return service;
}

AgentError ACPAgentService::makeError(const QString& message, qint64 code) {
    return {QStringLiteral("ACPAgentService"), code, message};
}

QString ACPAgentService::commandLine(const VendorModel& vendor) {
    return (vendor.agentCommand + u' ' + vendor.agentArguments).trimmed();
}

// Both mcpServerList() and allowedServers() filter through here, so the agent is offered and the
// policy knows servers chosen by the same rule. A command of blanks only counts as no command.
MCPServerList ACPAgentService::enabledServers() const {
    MCPServerList enabled;
    for (const auto& server : servers_()) {
        if (!server->disable && !server->command.trimmed().isEmpty()) {
            enabled.append(server);
        }
    }
    return enabled;
}

JSONValue::Array ACPAgentService::mcpServerList() const {
    JSONValue::Array list;
    for (const auto& server : enabledServers()) {
        JSONValue::Array args;
        for (const QString& argument : server->args) {
            args.emplace_back(argument);
        }
        JSONValue::Array env;
        // The environment map becomes a list of pairs: LANG=C turns into {"name": "LANG", "value":
        // "C"}.
        for (auto it = server->env.cbegin(); it != server->env.cend(); ++it) {
            env.push_back(agentjson::makeObject(
                {{QStringLiteral("name"), it.key()},
                 {QStringLiteral("value"), MCPServer::environmentText(it.value())}}));
        }
        list.push_back(agentjson::makeObject({{QStringLiteral("name"), server->name},
                                              {QStringLiteral("command"), server->command},
                                              {QStringLiteral("args"), std::move(args)},
                                              {QStringLiteral("env"), std::move(env)}}));
    }
    return list;
}

QList<ACPAllowedServer> ACPAgentService::allowedServers() const {
    QList<ACPAllowedServer> allowed;
    for (const auto& server : enabledServers()) {
        QStringList tools;
        for (const auto& tool : server->tools()) {
            if (tool->enabeld) {
                tools.append(tool->name);
            }
        }
        allowed.append({server->name, tools, server->disabledTools});
    }
    return allowed;
}

std::shared_ptr<ACPAgentSession> ACPAgentService::makeSession(
    const VendorModel& vendor, const QString& prompt, JSONValue::Array mcpServers,
    QList<ACPAllowedServer> allowed, ACPAgentSession::TextCallback onToolEvent,
    ACPAgentSession::TextCallback onDelta, ACPAgentSession::Completion onCompletion) const {
    return std::make_shared<ACPAgentSession>(
        commandLine(vendor), AgentCommandLine::parseEnvironment(vendor.agentEnvironment), prompt,
        std::move(mcpServers), std::move(allowed), std::move(onToolEvent), std::move(onDelta),
        std::move(onCompletion), timeouts_);
}

std::shared_ptr<CancellableRequest>
ACPAgentService::startSession(VendorModel& vendor, const QString& model, const QString& prompt,
                              ACPAgentSession::TextCallback onToolEvent,
                              ACPAgentSession::TextCallback onDelta,
                              ACPAgentSession::Completion onCompletion) {
    // Comes before anything reads the vendor, because makeSession copies the environment text into
    // the session and later changes to the vendor would not reach it.
    refresh_(vendor);
    if (commandLine(vendor).isEmpty()) {
        dispatch::runOnMainThread([onCompletion = std::move(onCompletion)] {
            onCompletion(makeError(
                //: AI chat error
                QCoreApplication::translate(
                    "ACPAgentService",
                    "No command is configured for this agent. Set it in Settings > Vendor."),
                1));
        });
        return nullptr;
    }
    auto session = makeSession(vendor, prompt, mcpServerList(), allowedServers(),
                               std::move(onToolEvent), std::move(onDelta), std::move(onCompletion));
    // These fields must be set before start(), which hands the session to its queue; setting them
    // afterwards would race with the launch.
    session->desiredModel = model.trimmed();
    session->askPermission = permissionPrompt_;
    session->start();
    return session;
}

std::shared_ptr<CancellableRequest>
ACPAgentService::fetchModels(VendorModel& vendor,
                             std::function<void(const QList<ACPModelInfo>&)> completion) {
    refresh_(vendor);
    if (commandLine(vendor).isEmpty()) {
        dispatch::runOnMainThread([completion = std::move(completion)] { completion({}); });
        return nullptr;
    }
    OnceFlag once;
    // Success arrives through onModelsFetched and failure or cancel through the completion, so
    // both routes lead into this one lambda.
    const auto report = [once,
                         completion = std::move(completion)](const QList<ACPModelInfo>& models) {
        if (once.take()) {
            completion(models);
        }
    };
    // A listing ends before any prompt, hence the empty prompt and server lists. The tool callback
    // may stay empty because the session checks it, but the text callback is called unchecked and
    // so gets a function that does nothing.
    auto session = makeSession(
        vendor, {}, {}, {}, {}, [](const QString&) {},
        [report](const std::optional<AgentError>&) { report({}); });
    session->fetchModelsOnly = true;
    session->onModelsFetched = report;
    session->start();
    return session;
}

void ACPAgentService::testAgent(const VendorModel& vendor,
                                std::function<void(const HandshakeResult&)> completion) {
    if (commandLine(vendor).isEmpty()) {
        dispatch::runOnMainThread([completion = std::move(completion)] {
            //: Settings > AI vendor, agent test result
            completion(std::unexpected(makeError(
                QCoreApplication::translate("ACPAgentService", "Enter a command first."), 1)));
        });
        return;
    }
    OnceFlag once;
    const auto report = [once, completion = std::move(completion)](const HandshakeResult& result) {
        if (once.take()) {
            completion(result);
        }
    };
    // The completion serves only failures here, since a successful handshake ends the session
    // without calling it. Nobody keeps the pointer after this method returns; the session keeps
    // itself alive until it is cleaned up.
    auto session = makeSession(
        vendor, {}, {}, {}, {}, [](const QString&) {},
        [report](const std::optional<AgentError>& error) {
            // A completion without an error still means that no handshake came, so it is turned
            // into a failure as well.
            report(std::unexpected(error.value_or(makeError(
                //: Settings > AI vendor, agent test result
                QCoreApplication::translate("ACPAgentService",
                                            "The agent exited before completing the handshake."),
                1))));
        });
    session->onHandshake = [report](const ACPAgentHandshake& handshake) { report(handshake); };
    session->stopAfterHandshake = true;
    session->start();
}

} // namespace quillmar
