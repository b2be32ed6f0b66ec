/*
 * Derives an item's type from its extension, from whether it is a directory at the moment, and for
 * JSON from whether it lies below an existing board directory. fileType() hands JSON paths to
 * kanbanStructureType(), which finds the board through enclosingKanbanPackage(); capabilities()
 * starts from fileType() and then asks canEdit() and canMove(). No result is cached, so two calls
 * can differ when the disk changes between them.
 */
#include "assistant/tools/NoteAssistantFileClassifier.h"

#include "assistant/tools/NoteAssistantPaths.h"
#include "storage/PathComponents.h"

namespace quillmar {

namespace {

QString lowerExtension(const QString& path) {
    return pathExtension(lastFilePathComponent(path)).toLower();
}

} // namespace

NoteAssistantFileType NoteAssistantFileClassifier::fileType(const QString& path) {
    const QString extension = lowerExtension(path);
    // The directory test comes before the extensions, so a folder called notes.md is a folder and
    // not markdown.
    if (isExistingDirectory(path)) {
        return extension == u"kanban" ? NoteAssistantFileType::kanbanBoard
                                      : NoteAssistantFileType::folder;
    }
    // JSON outside a board falls through to unknown, while a markdown file inside a board stays
    // markdown.
    if (extension == u"json") {
        if (const auto type = kanbanStructureType(path)) {
            return *type;
        }
    }
    if (extension == u"md") {
        return NoteAssistantFileType::markdown;
    }
    if (extension == u"llm") {
        return NoteAssistantFileType::chat;
    }
    return NoteAssistantFileType::unknown;
}

std::optional<QString> NoteAssistantFileClassifier::enclosingKanbanPackage(const QString& path) {
    // The search starts at the parent, so a package is not its own enclosing package; with nested
    // packages the innermost one wins.
    QString current = parentFilePath(standardizedFilePath(path));
    while (current.size() >= 2) {
        if (lowerExtension(current) == u"kanban" && isExistingDirectory(current)) {
            return current;
        }
        const QString parent = parentFilePath(current);
        // Stops at a path that is its own parent, where the loop would otherwise never end.
        if (parent == current) {
            break;
        }
        current = parent;
    }
    return std::nullopt;
}

std::optional<NoteAssistantFileType>
NoteAssistantFileClassifier::kanbanStructureType(const QString& path) {
    const auto package = enclosingKanbanPackage(path);
    if (!package) {
        return std::nullopt;
    }
    const QStringList parts =
        standardizedFilePath(path).sliced(package->size() + 1).split(u'/', Qt::SkipEmptyParts);
    if (parts.size() == 3 && parts[0] == u"boards" && parts[2] != u"main.json") {
        return NoteAssistantFileType::kanbanCard;
    }
    return NoteAssistantFileType::kanbanBoard;
}

// The board type passes for the JSON structure files inside a package; the package itself has the
// same type but is a directory, and is refused.
bool NoteAssistantFileClassifier::canEdit(const QString& path, NoteAssistantFileType type) {
    const bool editableType = type == NoteAssistantFileType::markdown ||
                              type == NoteAssistantFileType::kanbanBoard ||
                              type == NoteAssistantFileType::kanbanCard;
    return editableType && !isExistingDirectory(path);
}

bool NoteAssistantFileClassifier::canMove(const QString& path, NoteAssistantFileType type) {
    const bool movableType =
        type == NoteAssistantFileType::markdown || type == NoteAssistantFileType::kanbanCard;
    return movableType && !isExistingDirectory(path);
}

QStringList NoteAssistantFileClassifier::capabilities(const QString& path) {
    const NoteAssistantFileType type = fileType(path);
    if (isExistingDirectory(path)) {
        return type == NoteAssistantFileType::kanbanBoard
                   ? QStringList{QStringLiteral("read"), QStringLiteral("list_children")}
                   : QStringList{QStringLiteral("read")};
    }
    if (canEdit(path, type)) {
        QStringList result{QStringLiteral("read"), QStringLiteral("edit")};
        if (canMove(path, type)) {
            result.append(QStringLiteral("move"));
        }
        return result;
    }
    return type == NoteAssistantFileType::folder ? QStringList{}
                                                 : QStringList{QStringLiteral("read")};
}

} // namespace quillmar
