// move_file: moves one note, or one kanban card through the board store,
// and carries every path-keyed record of the application along.

#include "assistant/tools/NoteAssistantFileClassifier.h"
#include "assistant/tools/NoteAssistantMainThread.h"
#include "assistant/tools/NoteAssistantToolResult.h"
#include "assistant/tools/NoteAssistantToolService.h"
#include "assistant/tools/NoteAssistantVersions.h"
#include "kanban/KanbanBoardStore.h"
#include "platform/core/FileMove.h"
#include "secret/SecretContentEnvelope.h"
#include "storage/ItemMoveRecords.h"
#include "storage/Notifications.h"

namespace quillmar {

namespace {

const QString secretContent = QStringLiteral("Secret content cannot be moved by the assistant.");

bool holdsSecretPayload(const QString& path) {
    const auto state = SecretContentEnvelope::readSecretPayload(path);
    return state && state->isSecretPayload;
}

QJsonObject moveResult(const QString& from, const QString& to, NoteAssistantFileType type,
                       bool moved) {
    return toolSuccess({{QStringLiteral("path"), from},
                        {QStringLiteral("destination_path"), to},
                        {QStringLiteral("type"), rawValue(type)},
                        {QStringLiteral("moved"), moved}});
}

} // namespace

QJsonObject NoteAssistantToolService::moveFile(const std::optional<QString>& path,
                                               const std::optional<QString>& destinationPath,
                                               const std::optional<QString>& expectedVersion,
                                               std::optional<qint64> insertIndex) const {
    const QString invalid = QStringLiteral("Source path or destination_path is missing, outside "
                                           "Quillmar source roots, or invalid.");
    const NoteAssistantSourceRoots roots = sourceRoots();
    const auto source = roots.resolvedExistingPath(path);
    if (!source) {
        return toolFailure(invalid);
    }
    const auto destination = roots.resolvedDestinationPath(destinationPath, *source);
    if (!destination) {
        return toolFailure(invalid);
    }
    const NoteAssistantFileType type = NoteAssistantFileClassifier::fileType(*source);
    if (!NoteAssistantFileClassifier::canMove(*source, type)) {
        return toolFailure(QStringLiteral(
            "Only markdown files and kanban card files can be moved by the assistant."));
    }
    if (holdsSecretPayload(*source)) {
        return toolFailure(secretContent);
    }
    if (expectedVersion) {
        const auto text = readNoteAssistantText(*source);
        if (!text) {
            return toolFailure(QStringLiteral("Unable to read source file content before moving."));
        }
        const QString currentVersion = contentVersion(*text);
        if (currentVersion != *expectedVersion) {
            return versionMismatchResult(currentVersion);
        }
    }
    return type == NoteAssistantFileType::markdown
               ? moveMarkdownFile(*source, *destination, roots)
               : moveKanbanCard(*source, *destination, insertIndex, roots);
}

QJsonObject
NoteAssistantToolService::moveMarkdownFile(const QString& from, const QString& to,
                                           const NoteAssistantSourceRoots& roots) const {
    const NoteAssistantFileType type = NoteAssistantFileType::markdown;
    if (standardizedFilePath(from) == standardizedFilePath(to)) {
        return moveResult(from, to, type, false);
    }
    if (itemExists(to)) {
        return toolFailure(QStringLiteral("A file already exists at the destination path."));
    }
    if (NoteAssistantFileClassifier::fileType(to) != type) {
        return toolFailure(
            QStringLiteral("Destination file type must match the source file type."));
    }
    if (const auto moved = moveItemWithoutReplacing(from, to); !moved) {
        return toolFailure(moved.error().description);
    }
    didMoveItem(from, to, roots);
    return moveResult(from, to, type, true);
}

QJsonObject NoteAssistantToolService::moveKanbanCard(const QString& from, const QString& to,
                                                     std::optional<qint64> insertIndex,
                                                     const NoteAssistantSourceRoots& roots) const {
    if (!isExistingDirectory(parentFilePath(to))) {
        return toolFailure(QStringLiteral(
            "Kanban card destination must be inside an existing kanban container folder."));
    }
    if (NoteAssistantFileClassifier::fileType(to) != NoteAssistantFileType::kanbanCard) {
        return toolFailure(QStringLiteral(
            "Kanban card destination must be a kanban_card JSON file path or container folder."));
    }
    if (holdsSecretPayload(to)) {
        return toolFailure(secretContent);
    }
    const auto moved = KanbanBoardStore().moveCardFile(
        QUrl::fromLocalFile(from), QUrl::fromLocalFile(to), insertIndex, std::nullopt);
    if (!moved) {
        return toolFailure(moved.error().description());
    }
    const QString sourcePath = moved->sourceURL.toLocalFile();
    const QString destinationPath = moved->destinationURL.toLocalFile();
    const QString boardPath = moved->boardURL.toLocalFile();
    didMoveItem(sourcePath, destinationPath, roots);
    reloadAfterWrite(destinationPath, roots);

    const bool samePlace =
        standardizedFilePath(sourcePath) == standardizedFilePath(destinationPath);
    QJsonObject result = moveResult(sourcePath, destinationPath, NoteAssistantFileType::kanbanCard,
                                    !samePlace || insertIndex.has_value());
    result.insert(QStringLiteral("board_path"), boardPath);
    result.insert(QStringLiteral("source_container_id"), moved->sourceContainerID);
    result.insert(QStringLiteral("destination_container_id"), moved->destinationContainerID);
    result.insert(QStringLiteral("source_card_id"), moved->sourceCardID);
    result.insert(QStringLiteral("destination_card_id"), moved->destinationCardID);
    result.insert(QStringLiteral("board_version"), folderVersion(boardPath, roots));
    return result;
}

void NoteAssistantToolService::didMoveItem(const QString& from, const QString& to,
                                           const NoteAssistantSourceRoots& roots) const {
    const QUrl fromURL = QUrl::fromLocalFile(roots.libraryPath(from));
    const QUrl toURL = QUrl::fromLocalFile(roots.libraryPath(to));
    // The records include main-thread state (open chats, folder expansion,
    // the history store's hooks); the tool runs on a worker.
    runOnMainThreadAndWait(run_.get(), [&] { carryRecordsOfMovedItem(fromURL, toURL, false); });
    postSourceListUpdated(fileMovedUserInfo(fromURL, toURL));
}

} // namespace quillmar
