/*
 * Decides whether an agent's tool call may run and picks the matching answer from the options the
 * agent offered. A call is approved when neither its kind nor its raw input rules it out and its
 * title names a listed tool of an allowed server, while a mention of a disabled tool of a named
 * server refuses it. Titles, servers and tools are lowercased before they are compared. The
 * verdict then goes to the second decide, which builds the result to send back.
 */
#include "agents/ACPPermissionPolicy.h"

#include "agents/AgentJSON.h"

#include <algorithm>

namespace quillmar {

namespace {

struct PermissionOption {
    QString id;
    QString kind;
};

// Kinds of tool call that change files or run programs are never approved.
bool isRefusedKind(const QString& kind) {
    static const QStringList refused{QStringLiteral("edit"), QStringLiteral("delete"),
                                     QStringLiteral("move"), QStringLiteral("execute")};
    return refused.contains(kind);
}

// Raw input naming a command, a path, a location or code is never approved.
bool hasRefusedInputKey(const JSONValue& toolCall) {
    // Keys are compared as whole names in lower case, so "URL" is refused but "url_count" is not.
    static const QStringList refused{
        QStringLiteral("command"),   QStringLiteral("cmd"),      QStringLiteral("path"),
        QStringLiteral("file_path"), QStringLiteral("filepath"), QStringLiteral("url"),
        QStringLiteral("uri"),       QStringLiteral("code"),     QStringLiteral("commands")};
    const JSONValue* input = agentjson::member(toolCall, u"rawInput");
    const JSONValue::Object* members = input ? input->objectValue() : nullptr;
    // Input that is absent or not an object has no keys to refuse, so the title has to decide.
    if (!members) {
        return false;
    }
    for (const auto& [key, value] : *members) {
        if (refused.contains(key.toLower())) {
            return true;
        }
    }
    return false;
}

// Both lowercased.
bool titleNamesServer(const QString& title, const QString& server) {
    // This is a looser test than titleNamesServerTool, as no tool has to follow. It selects the
    // servers whose disabled tools are checked.
    if (title.contains(QStringLiteral("mcp__") + server + QStringLiteral("__"))) {
        return true;
    }
    for (const QString& separator :
         {QStringLiteral(" - "), QStringLiteral(": "), QStringLiteral(" / "), QStringLiteral("/"),
          QStringLiteral(".")}) {
        // The server must start the title or follow a blank, so "git" is not found in
        // "digit/status".
        if (title.startsWith(server + separator) || title.contains(u' ' + server + separator)) {
            return true;
        }
    }
    return false;
}

// Underscore and hyphen belong to a name, so the tool "read" does not end inside "read_file" or
// "read-all".
bool isNameCharacter(QChar character) {
    return character.isLetterOrNumber() || character == u'_' || character == u'-';
}

// Whether the title (lowercased) mentions the tool: as "mcp__server__tool" or
// as a whole word. Refusing on a mere mention errs on the safe side.
bool titleNamesTool(const QString& title, const QString& server, const QString& tool) {
    const auto endsName = [&](qsizetype end) {
        return end >= title.size() || !isNameCharacter(title.at(end));
    };
    const QString qualified = QStringLiteral("mcp__") + server + QStringLiteral("__") + tool;
    // The search goes on one character after each failed hit, since an early longer name must not
    // hide a later exact one.
    for (qsizetype at = title.indexOf(qualified); at >= 0; at = title.indexOf(qualified, at + 1)) {
        if (endsName(at + qualified.size())) {
            return true;
        }
    }
    // In "read_file then read" the tool "read" is first found at 0, where "_" follows, and then at
    // 15, where the title ends and it matches.
    for (qsizetype at = title.indexOf(tool); at >= 0; at = title.indexOf(tool, at + 1)) {
        if ((at == 0 || !isNameCharacter(title.at(at - 1))) && endsName(at + tool.size())) {
            return true;
        }
    }
    return false;
}

// Whether the title (lowercased, as the server and the tool) names the tool of
// the server: "mcp__server__tool", or the server, a separator (" - ", ": ",
// " / ", "/" or ".") and the tool, at the start or after a blank. The tool
// must end there as a whole name.
bool titleNamesServerTool(const QString& title, const QString& server, const QString& tool) {
    const auto toolFollows = [&](qsizetype at) {
        // Callers pass the position just past a prefix that was found, so it is at most the
        // title's length, as sliced() requires.
        const qsizetype end = at + tool.size();
        return QStringView(title).sliced(at).startsWith(tool) &&
               (end >= title.size() || !isNameCharacter(title.at(end)));
    };
    const QString qualified = QStringLiteral("mcp__") + server + QStringLiteral("__");
    for (qsizetype at = title.indexOf(qualified); at >= 0; at = title.indexOf(qualified, at + 1)) {
        if (toolFollows(at + qualified.size())) {
            return true;
        }
    }
    for (const QString& separator :
         {QStringLiteral(" - "), QStringLiteral(": "), QStringLiteral(" / "), QStringLiteral("/"),
          QStringLiteral(".")}) {
        const QString prefix = server + separator;
        for (qsizetype at = title.indexOf(prefix); at >= 0; at = title.indexOf(prefix, at + 1)) {
            // For server "git" and tool "status", the title "git: status" has the prefix "git: "
            // at 0, the tool at 5 and its end at 11, the title's length, so it matches. "git:
            // status_all" does not, because "_" continues the name.
            if ((at == 0 || title.at(at - 1) == u' ') && toolFollows(at + prefix.size())) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

ACPPermissionPolicy::ACPPermissionPolicy(QList<ACPAllowedServer> servers)
    : servers_(std::move(servers)) {}

bool ACPPermissionPolicy::isToolCallAllowed(const JSONValue& toolCall) const {
    // These refusals come before the title is looked at, so a listed tool name cannot outweigh
    // them. A missing kind becomes an empty string and is not refused here.
    if (isRefusedKind(agentjson::string(toolCall, u"kind").value_or(QString()).toLower()) ||
        hasRefusedInputKey(toolCall)) {
        return false;
    }
    const QString title = agentjson::string(toolCall, u"title").value_or(QString()).toLower();
    if (title.isEmpty()) {
        return false;
    }
    // A match is only remembered, not returned, because a later server in the list may still
    // refuse the call through a disabled tool.
    bool namesListedTool = false;
    for (const ACPAllowedServer& server : servers_) {
        const QString name = server.name.trimmed().toLower();
        // With an empty name the separators alone would match, so such a server is skipped.
        if (name.isEmpty() || !titleNamesServer(title, name)) {
            continue;
        }
        for (const QString& tool : server.disabledTools) {
            // An empty string is found in every title, so empty tool names are left out here and
            // below.
            if (!tool.isEmpty() && titleNamesTool(title, name, tool.toLower())) {
                return false;
            }
        }
        namesListedTool =
            namesListedTool ||
            std::any_of(server.tools.cbegin(), server.tools.cend(), [&](const QString& tool) {
                return !tool.isEmpty() && titleNamesServerTool(title, name, tool.toLower());
            });
    }
    return namesListedTool;
}

// The verdict is a separate argument of the other overload, so a caller can also supply one
// reached in another way.
ACPPermissionDecision ACPPermissionPolicy::decide(const JSONValue& params) const {
    return decide(params, isToolCallAllowed(JSONValue(agentjson::object(params, u"toolCall"))));
}

ACPPermissionDecision ACPPermissionPolicy::decide(const JSONValue& params, bool allowed) {
    QList<PermissionOption> options;
    if (const JSONValue::Array* entries = agentjson::objectList(params, u"options")) {
        for (const JSONValue& entry : *entries) {
            // An option is answered by its id, so one without an id cannot be chosen.
            if (const auto id = agentjson::string(entry, u"optionId")) {
                options.append({*id, agentjson::string(entry, u"kind").value_or(QString())});
            }
        }
    }
    const JSONValue toolCall(agentjson::object(params, u"toolCall"));

    // The order here counts, not the agent's: if "allow_always" is listed before "allow_once", the
    // single approval is still chosen.
    const QStringList preferred =
        allowed ? QStringList{QStringLiteral("allow_once"), QStringLiteral("allow_always")}
                : QStringList{QStringLiteral("reject_once"), QStringLiteral("reject_always")};
    std::optional<QString> chosen;
    for (const QString& kind : preferred) {
        const auto found = std::find_if(options.cbegin(), options.cend(),
                                        [&](const PermissionOption& o) { return o.kind == kind; });
        if (found != options.cend()) {
            chosen = found->id;
            break;
        }
    }
    // A refusal accepts other kinds that begin with "reject". An approval has no such fallback, so
    // it never picks an option of an unexpected kind.
    if (!chosen && !allowed) {
        const auto found =
            std::find_if(options.cbegin(), options.cend(), [](const PermissionOption& o) {
                return o.kind.startsWith(QStringLiteral("reject"));
            });
        if (found != options.cend()) {
            chosen = found->id;
        }
    }

    ACPPermissionDecision decision;
    // The title is kept as the agent wrote it, not lowercased, and is set only for a refused call
    // that has one.
    if (!allowed) {
        const auto title = agentjson::string(toolCall, u"title");
        if (title && !title->isEmpty()) {
            decision.blockedTitle = title;
        }
    }
    using agentjson::makeObject;
    // With no fitting option the outcome is "cancelled", for an approved call as well, so the
    // agent still gets an answer.
    decision.result =
        chosen ? makeObject({{QStringLiteral("outcome"),
                              makeObject({{QStringLiteral("outcome"), QStringLiteral("selected")},
                                          {QStringLiteral("optionId"), *chosen}})}})
               : makeObject(
                     {{QStringLiteral("outcome"),
                       makeObject({{QStringLiteral("outcome"), QStringLiteral("cancelled")}})}});
    return decision;
}

} // namespace quillmar
