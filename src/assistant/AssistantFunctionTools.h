#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace quillmar {

class LLMService;

// A tool as the HTTP send paths offer it to a model.
struct AssistantFunctionTool {
    QString name;
    QString description;
    // The input schema as compact JSON; none when it is not a JSON object.
    std::optional<QByteArray> parameters;
};

// Every enabled tool of every enabled MCP server (name and description
// trimmed), in server and tool order, then, for the note assistant, its own
// tools as they stand.
QList<AssistantFunctionTool> assistantFunctionTools(const LLMService& service, bool noteAssistant);

} // namespace quillmar
