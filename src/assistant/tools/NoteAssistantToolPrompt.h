#pragma once

#include <QJsonValue>
#include <QString>

namespace quillmar {

// The system prompt that teaches a model driven through text to ask for a
// tool in a <quillmar_tool_call> envelope: the introduction, one line per
// tool with its arguments, and the closing instructions.
QString noteAssistantTextToolPrompt();

// The introduction that opens the text tool prompt, alone: the note
// assistant's system message where the tools travel as function definitions.
QString noteAssistantPromptIntroduction();

// The arguments of an input schema as the prompt lists them: required ones
// first, then optional ones, each group by name in code-point order, as
// "name (type, required)". Empty for a schema without a "properties" object.
QString noteAssistantArgumentsText(const QJsonValue& schema);

} // namespace quillmar
