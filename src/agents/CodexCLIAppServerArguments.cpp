/*
 * Builds the app-server command line by asking the program itself what it accepts.
 * appServerArguments first runs the feature listing and keeps the names from the fixed list that
 * the program knows, then runs the MCP listing to collect server names. Both lists become flags
 * through featureFlagArguments, and a loop tries those flags on the MCP listing, removing the name
 * each error complains about. The outcome is read from the text of each run, since no exit status
 * is available. Everything is passed through arguments and locals; the only lasting data are
 * constant lists and compiled patterns.
 */
#include "agents/CodexCLIAppServerArguments.h"

#include "agents/AgentJSON.h"

#include <QRegularExpression>

namespace quillmar::CodexCLIAppServerArguments {

namespace {

// The first capture of pattern in text, when it is one of names.
std::optional<QString> rejectedName(const QString& text, const QRegularExpression& pattern,
                                    const QStringList& names) {
    // The name must be one we sent: dropping a name that is not in the list would change nothing,
    // and the next try would repeat the same flags.
    const QRegularExpressionMatch match = pattern.match(text);
    if (match.hasMatch() && names.contains(match.captured(1))) {
        return match.captured(1);
    }
    return std::nullopt;
}

} // namespace

// Built on the first call and shared afterwards. appServerArguments walks this list rather than
// the program's, so the order here is the order of the "--disable" flags.
const QStringList& switchedOffFeatures() {
    static const QStringList features{QStringLiteral("plugins"),
                                      QStringLiteral("apps"),
                                      QStringLiteral("computer_use"),
                                      QStringLiteral("browser_use"),
                                      QStringLiteral("browser_use_external"),
                                      QStringLiteral("hooks"),
                                      QStringLiteral("goals"),
                                      QStringLiteral("multi_agent"),
                                      QStringLiteral("tool_suggest"),
                                      QStringLiteral("skill_search"),
                                      QStringLiteral("image_generation"),
                                      QStringLiteral("shell_tool"),
                                      QStringLiteral("unified_exec"),
                                      QStringLiteral("view_image"),
                                      QStringLiteral("sleep_tool"),
                                      QStringLiteral("skill_mcp_dependency_install"),
                                      QStringLiteral("workspace_dependencies"),
                                      QStringLiteral("shell_snapshot")};
    return features;
}

QStringList appServerArguments(const Runner& run, const std::function<bool()>& cancelled) {
    const auto isCancelled = [&] { return cancelled && cancelled(); };
    const QStringList plain{QStringLiteral("app-server"), QStringLiteral("--stdio")};

    QStringList known;
    // A carriage return and line feed pair splits twice and leaves an empty piece, which firstWord
    // then skips. From a line such as "plugins  on" only "plugins" is kept.
    static const QRegularExpression lineBreak(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}\\v\\f]"));
    static const QRegularExpression firstWord(QStringLiteral("^\\s*(\\S+)"));
    for (const QString& line : run({QStringLiteral("features"), QStringLiteral("list")})
                                   .standardOutput.split(lineBreak)) {
        const QRegularExpressionMatch match = firstWord.match(line);
        if (match.hasMatch()) {
            known.append(match.captured(1));
        }
    }
    QStringList features;
    for (const QString& feature : switchedOffFeatures()) {
        if (known.contains(feature)) {
            features.append(feature);
        }
    }
    // An empty list means cancelled and nothing else, because even the plain fallback has two
    // entries.
    if (isCancelled()) {
        return {};
    }

    QStringList listing{QStringLiteral("mcp"), QStringLiteral("list"), QStringLiteral("--json")};
    QStringList firstListing = listing;
    // The flag is added only when the program listed the feature, as an unknown one would make
    // this listing fail and yield no servers.
    if (features.contains(u"plugins")) {
        firstListing =
            QStringList{QStringLiteral("--disable"), QStringLiteral("plugins")} + listing;
    }
    QStringList servers;
    for (const QString& name : mcpServerNames(run(firstListing).standardOutput)) {
        // A dot in a name would add a level to the dotted key "mcp_servers.NAME.enabled". The
        // characters allowed here are also those serverPattern captures, so a kept name can be
        // recognised whole in an error.
        if (isPlainName(name)) {
            servers.append(name);
        }
    }

    static const QRegularExpression serverPattern(QStringLiteral("mcp_servers\\.([A-Za-z0-9_-]+)"));
    static const QRegularExpression featurePattern(
        QStringLiteral("Unknown feature flag: ([A-Za-z0-9_-]+)"));
    // Each failed round either drops a name or returns. With two features and one server, rounds 0
    // to 2 can drop all three, and round 3 tries the "notify" override alone.
    const qsizetype attemptLimit = features.size() + servers.size();
    for (qsizetype attempt = 0;; ++attempt) {
        if (isCancelled()) {
            return {};
        }
        const QStringList flags = featureFlagArguments(features, servers);
        const CodexCLICommandResult dryRun = run(flags + listing);
        // A successful listing is a JSON array, so its first character tells success from an error
        // message.
        if (dryRun.standardOutput.startsWith(u'[')) {
            return QStringList{QStringLiteral("app-server")} + flags +
                   QStringList{QStringLiteral("--stdio")};
        }
        if (const auto server = rejectedName(dryRun.standardError, serverPattern, servers)) {
            servers.removeAll(*server);
        } else if (const auto feature =
                       rejectedName(dryRun.standardError, featurePattern, features)) {
            features.removeAll(*feature);
        } else {
            // An error that names none of our flags, including a failed start or a time-out
            // without output, leaves nothing to drop.
            return plain;
        }
        if (attempt == attemptLimit) {
            return plain;
        }
    }
}

QStringList featureFlagArguments(const QStringList& disabledFeatures,
                                 const QStringList& disabledServers) {
    QStringList flags;
    for (const QString& feature : disabledFeatures) {
        flags << QStringLiteral("--disable") << feature;
    }
    // This override is in every attempt and is never dropped, so a program that refuses it ends up
    // with the plain arguments.
    flags << QStringLiteral("-c") << QStringLiteral("notify=[]");
    for (const QString& server : disabledServers) {
        flags << QStringLiteral("-c")
              << QStringLiteral("mcp_servers.") + server + QStringLiteral(".enabled=false");
    }
    return flags;
}

QStringList mcpServerNames(const QString& listOutput) {
    const auto parsed = JSONValue::parse(listOutput.toUtf8());
    const JSONValue::Array* entries = parsed ? agentjson::objectList(*parsed) : nullptr;
    QStringList names;
    if (!entries) {
        return names;
    }
    for (const JSONValue& entry : *entries) {
        if (const auto name = agentjson::string(entry, u"name")) {
            names.append(*name);
        }
    }
    return names;
}

bool isPlainName(const QString& name) {
    // std::all_of is true for an empty range, so the empty name needs its own check. The ranges
    // below are spelled out because QChar's letter tests would also admit letters such as "é".
    if (name.isEmpty()) {
        return false;
    }
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'_' || c == u'-';
    });
}

} // namespace quillmar::CodexCLIAppServerArguments
