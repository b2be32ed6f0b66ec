#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace quillmar {

// One assistant tool as the model is told about it.
struct NoteAssistantToolDefinition {
    QString name;
    QString description;
    QJsonObject inputSchema;
};

// The twelve tools, in their fixed order, built afresh on every call.
QList<NoteAssistantToolDefinition> noteAssistantToolDefinitions();
// Whether name is exactly (case-sensitively) the name of one of the tools.
bool isNoteAssistantToolName(const QString& name);
// {"type": "object", "properties", "additionalProperties": false,
// "required"}, the last left out when nothing is required.
QJsonObject noteAssistantObjectSchema(const QStringList& required, const QJsonObject& properties);

} // namespace quillmar
