/*
 * Writes an open document's text as a JSON object, with fixed kind and capabilities instead of the
 * classifier's answer, so that it needs no look at the disk.
 */
#include "assistant/tools/NoteAssistantFileSnapshot.h"

#include <QJsonArray>

namespace quillmar {

QJsonObject NoteAssistantFileSnapshot::jsonObject() const {
    return {{QStringLiteral("path"), url.toLocalFile()},
            {QStringLiteral("kind"), QStringLiteral("file")},
            {QStringLiteral("type"), rawValue(type)},
            {QStringLiteral("capabilities"),
             QJsonArray{QStringLiteral("read"), QStringLiteral("edit")}},
            {QStringLiteral("version"), version},
            {QStringLiteral("content"), content}};
}

} // namespace quillmar
