/*
 * Converts a tool between a server's JSON entry and the application's record. Reading checks the
 * entry part by part and stops at the first fault, with a text for the log; writing always
 * includes a description, empty if the server sent none.
 */
#include "agents/MCPTool.h"

namespace quillmar {

std::expected<MCPTool, QString> MCPTool::fromJSON(const JSONValue& entry) {
    const JSONValue::Object* object = entry.objectValue();
    if (!object) {
        return std::unexpected(QStringLiteral("A tool entry is not an object"));
    }
    const auto find = [object](const char* key) -> const JSONValue* {
        const auto it = object->find(QString::fromLatin1(key));
        // Null counts as missing, so a null "description" reads as empty while a null "name" or
        // "inputSchema" is refused.
        return it == object->end() || it->second.isNull() ? nullptr : &it->second;
    };
    MCPTool tool;
    const JSONValue* name = find("name");
    if (!name || !name->stringValue()) {
        return std::unexpected(QStringLiteral("A tool entry has no text \"name\""));
    }
    // Set before the other parts are read, since the errors below quote it.
    tool.name = *name->stringValue();
    if (const JSONValue* description = find("description")) {
        if (!description->stringValue()) {
            return std::unexpected(
                QStringLiteral("The \"description\" of tool %1 is not text").arg(tool.name));
        }
        tool.description = *description->stringValue();
    }
    const JSONValue* schema = find("inputSchema");
    if (!schema) {
        return std::unexpected(QStringLiteral("Tool %1 has no \"inputSchema\"").arg(tool.name));
    }
    tool.inputSchema = *schema;
    return tool;
}

JSONValue MCPTool::toJSON() const {
    return JSONValue::Object{{QStringLiteral("name"), name},
                             {QStringLiteral("description"), description},
                             {QStringLiteral("inputSchema"), inputSchema}};
}

} // namespace quillmar
