/*
 * Maps item types to their JSON names and back. Parsing compares the text with rawValue() for each
 * listed type, so a new type needs both a case in the switch and a place in the list.
 */
#include "assistant/tools/NoteAssistantFileType.h"

namespace quillmar {

QString rawValue(NoteAssistantFileType type) {
    switch (type) {
    case NoteAssistantFileType::markdown:
        return QStringLiteral("markdown");
    case NoteAssistantFileType::chat:
        return QStringLiteral("chat");
    case NoteAssistantFileType::kanbanBoard:
        return QStringLiteral("kanban_board");
    case NoteAssistantFileType::kanbanCard:
        return QStringLiteral("kanban_card");
    case NoteAssistantFileType::folder:
        return QStringLiteral("folder");
    // Leaves the switch for the shared return, which also covers values outside the enumerators.
    case NoteAssistantFileType::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

std::optional<NoteAssistantFileType> noteAssistantFileType(QStringView text) {
    // The text "unknown" yields the unknown type, whereas an unrecognised text yields none.
    for (const auto type : allNoteAssistantFileTypes()) {
        if (text == rawValue(type)) {
            return type;
        }
    }
    return std::nullopt;
}

const QList<NoteAssistantFileType>& allNoteAssistantFileTypes() {
    static const QList<NoteAssistantFileType> types{
        NoteAssistantFileType::markdown,    NoteAssistantFileType::chat,
        NoteAssistantFileType::kanbanBoard, NoteAssistantFileType::kanbanCard,
        NoteAssistantFileType::folder,      NoteAssistantFileType::unknown};
    return types;
}

} // namespace quillmar
