#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <optional>

namespace quillmar {

// One saved note-assistant chat as the chat history menu shows it.
struct NoteAssistantHistoryEntry {
    // The chat file's name, to hand to NoteAssistantHistoryStore::openChat().
    QString id;
    QString title;
    // From the file name.
    std::optional<QDateTime> createdAt;
    // The file's modification time.
    std::optional<QDateTime> updatedAt;
    QUrl url;
    bool isActive = false;
};

} // namespace quillmar
