#pragma once

#include "assistant/tools/NoteAssistantFileType.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace quillmar {

// How the assistant sees an item on disk: its semantic type and what the
// tools may do with it. Every answer is computed afresh from the file system.
class NoteAssistantFileClassifier {
public:
    NoteAssistantFileClassifier() = delete;

    // An existing directory is a board ("kanban" extension in any case) or a
    // folder; a JSON file inside a board package is a card or a board
    // structure file (kanbanStructureType()); otherwise the extension decides
    // ("md" markdown, "llm" chat, else unknown). A missing path is classified
    // by its name like a file.
    static NoteAssistantFileType fileType(const QString& path);
    // ["read", "list_children"] for a board package, ["read"] for another
    // directory; ["read", "edit"] plus "move" for editable files; [] for a
    // folder that is no directory any more, ["read"] for everything else.
    static QStringList capabilities(const QString& path);
    static bool canEdit(const QString& path, NoteAssistantFileType type);
    static bool canMove(const QString& path, NoteAssistantFileType type);

    // The nearest existing directory above the file whose extension is
    // "kanban" in any case; the file-system root is never tested.
    static std::optional<QString> enclosingKanbanPackage(const QString& path);
    // For a JSON file inside a package: a card for "boards/<container>/<card>
    // .json" (not "main.json"), a board structure file otherwise. None
    // outside a package.
    static std::optional<NoteAssistantFileType> kanbanStructureType(const QString& path);
};

} // namespace quillmar
