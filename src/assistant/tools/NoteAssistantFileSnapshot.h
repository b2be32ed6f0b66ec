#pragma once

#include "assistant/tools/NoteAssistantFileType.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace quillmar {

// The open document as the assistant reads it: its text, unsaved edits
// included, and the version token of that text with the editor's selections.
struct NoteAssistantFileSnapshot {
    QUrl url;
    NoteAssistantFileType type = NoteAssistantFileType::markdown;
    QString content;
    QString version;

    // {"path", "kind": "file", "type", "capabilities": ["read", "edit"],
    // "version", "content"}.
    QJsonObject jsonObject() const;
};

} // namespace quillmar
