/*
 * Builds a server object from one configuration dictionary, taking each value only when its stored
 * type is the expected one, so that nothing is silently converted. The configuration fields are
 * plain and read without a lock, while the tool list passes in and out as a whole under the mutex.
 */
#include "agents/MCPServer.h"

namespace quillmar {

namespace {

// A list counts only when every element is text.
QStringList textList(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList) {
        return {};
    }
    QStringList list;
    for (const QVariant& element : value.toList()) {
        // One element of another kind voids the list: ["-y", 5] reads as no arguments, not as "-y"
        // alone.
        if (element.typeId() != QMetaType::QString) {
            return {};
        }
        list.append(element.toString());
    }
    return list;
}

QString text(const QVariant& value) {
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

std::shared_ptr<MCPServer> MCPServer::fromDictionary(const QVariantMap& dictionary) {
    auto server = std::make_shared<MCPServer>();
    server->name = text(dictionary.value(QStringLiteral("name")));
    server->command = text(dictionary.value(QStringLiteral("command")));
    server->args = textList(dictionary.value(QStringLiteral("args")));
    const QVariant env = dictionary.value(QStringLiteral("env"));
    if (env.typeId() == QMetaType::QVariantMap) {
        server->env = env.toMap();
    }
    const QVariant disable = dictionary.value(QStringLiteral("disable"));
    // The type test comes first because toBool() alone would also accept the text "true" or the
    // number 1.
    server->disable = disable.typeId() == QMetaType::Bool && disable.toBool();
    server->disabledTools = textList(dictionary.value(QStringLiteral("disabledTools")));
    return server;
}

MCPToolList MCPServer::tools() const {
    const std::lock_guard lock(toolsMutex_);
    // The caller gets its own list, which a later setTools() leaves as it is.
    return tools_;
}

void MCPServer::setTools(MCPToolList tools) {
    const std::lock_guard lock(toolsMutex_);
    tools_ = std::move(tools);
}

MCPServerConfig MCPServer::config() const {
    return {command, args, env};
}

QString MCPServer::environmentText(const QVariant& value) {
    if (value.typeId() == QMetaType::QString) {
        return value.toString();
    }
    return QString::fromUtf8(JSONValue::fromAny(value).compactJSON());
}

} // namespace quillmar
