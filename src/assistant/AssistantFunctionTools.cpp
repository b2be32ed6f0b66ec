/*
 * Flattens the tools of the MCP servers into one list and puts the note assistant's own after
 * them. The list is built anew on each call, so it follows the current enabled states.
 */
#include "assistant/AssistantFunctionTools.h"

#include "agents/MCPService.h"
#include "assistant/LLMService.h"
#include "assistant/tools/NoteAssistantToolDefinition.h"

#include <QJsonDocument>

namespace quillmar {

QList<AssistantFunctionTool> assistantFunctionTools(const LLMService& service, bool noteAssistant) {
    QList<AssistantFunctionTool> tools;
    for (const auto& server : service.mcp().servers()) {
        if (server->disable) {
            continue;
        }
        for (const auto& tool : server->tools()) {
            if (!tool->enabeld) {
                continue;
            }
            // A tool whose schema is not an object is still offered, just without parameters.
            tools.append({tool->name.trimmed(), tool->description.trimmed(),
                          tool->inputSchema.objectValue()
                              ? std::optional(tool->inputSchema.compactJSON())
                              : std::nullopt});
        }
    }
    if (noteAssistant) {
        for (const auto& definition : noteAssistantToolDefinitions()) {
            // These tools always carry parameters, in the same compact JSON form as the MCP ones.
            tools.append({definition.name, definition.description,
                          QJsonDocument(definition.inputSchema).toJson(QJsonDocument::Compact)});
        }
    }
    return tools;
}

} // namespace quillmar
