#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace quillmar {

// A request for one of the assistant's tools found in a model's reply.
struct NoteAssistantToolCall {
    QString name;
    QJsonObject arguments;

    friend bool operator==(const NoteAssistantToolCall&, const NoteAssistantToolCall&) = default;
};

// The tag that opens a tool call envelope in a reply.
inline const QString toolCallOpeningTag = QStringLiteral("<quillmar_tool_call>");

// The tool call in a reply: the body of a <quillmar_tool_call> envelope (the
// closing tag may be missing), else the whole reply when it is one object,
// else the first balanced object in it. The object must name one of the
// twelve tools exactly; "arguments" that is not an object counts as empty.
// None when the reply is an ordinary answer.
std::optional<NoteAssistantToolCall> parseNoteAssistantToolCall(const QString& reply);

// The text from the first "{" through the "}" that closes it, skipping braces
// inside JSON strings (with their backslash escapes); none when it never
// closes.
std::optional<QString> firstJSONObject(const QString& text);

// An integer argument: an integer, another number without its fraction, or a
// string of decimal digits with an optional sign that fits 64 bits. Anything
// else is none.
std::optional<qint64> integerArgument(const QJsonValue& value);

} // namespace quillmar
