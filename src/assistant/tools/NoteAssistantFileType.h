#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace quillmar {

// What the assistant takes an item for. The order of the cases is the order
// in which every list of all types is written (the tool schemas' enums).
enum class NoteAssistantFileType { markdown, chat, kanbanBoard, kanbanCard, folder, unknown };

// "markdown", "chat", "kanban_board", "kanban_card", "folder", "unknown".
QString rawValue(NoteAssistantFileType type);
// The type whose raw value equals text exactly (case-sensitive); none otherwise.
std::optional<NoteAssistantFileType> noteAssistantFileType(QStringView text);
// The six types in declaration order.
const QList<NoteAssistantFileType>& allNoteAssistantFileTypes();

} // namespace quillmar
