// The centre pane's answers to the assistant's tools: what is open, whether
// the assistant may edit it, and the reads and edits that the shown note
// carries out; after a tool wrote a file, the item it belongs to is shown
// again from disk.

#include "assistant/tools/NoteAssistantToolResult.h"
#include "documents/MainViewController.h"
#include "secret/SecretContentEnvelope.h"
#include "storage/FileModel.h"
#include "storage/ItemNames.h"
#include "theme/HostedDocumentControllers.h"

#include <QFileInfo>

namespace quillmar {

namespace {

QJsonObject notEditable() {
    return toolFailure(QStringLiteral("The current file is not editable by the assistant."));
}

} // namespace

std::shared_ptr<NoteAssistantDocumentContext> MainViewController::assistantDocumentContext() {
    return std::shared_ptr<NoteAssistantDocumentContext>(assistantContextLifetime_, this);
}

NoteAssistantFileType MainViewController::assistantFileType() const {
    if (!fileModel_) {
        return NoteAssistantFileType::unknown;
    }
    const QFileInfo file(fileModel_->url().toLocalFile());
    const QString extension = file.suffix().toLower();
    if (file.isDir()) {
        return extension == u"kanban" ? NoteAssistantFileType::kanbanBoard
                                      : NoteAssistantFileType::folder;
    }
    if (extension == u"md") {
        return NoteAssistantFileType::markdown;
    }
    return extension == u"llm" ? NoteAssistantFileType::chat : NoteAssistantFileType::unknown;
}

bool MainViewController::isCurrentFileEditableByAssistant() const {
    switch (assistantFileType()) {
    case NoteAssistantFileType::markdown:
    case NoteAssistantFileType::kanbanBoard:
    case NoteAssistantFileType::kanbanCard:
        break;
    default:
        return false;
    }
    const auto* secret = dynamic_cast<const SecretContentControlling*>(shownChild());
    return !secret || !secret->isSecretContent() || secret->isSecretContentUnlocked();
}

std::optional<QJsonObject> MainViewController::assistantFileSnapshot() {
    NoteViewController* note = shownNote();
    const auto snapshot = note ? note->assistantFileSnapshot() : std::nullopt;
    return snapshot ? std::optional(snapshot->jsonObject()) : std::nullopt;
}

QJsonObject MainViewController::assistantSelections() {
    if (NoteViewController* note = shownNote()) {
        return note->assistantSelections();
    }
    return {{QStringLiteral("path"),
             fileModel_ ? QJsonValue(fileModel_->url().toLocalFile()) : QJsonValue::Null},
            {QStringLiteral("type"), rawValue(assistantFileType())},
            {QStringLiteral("version"), QString()},
            {QStringLiteral("selections"), QJsonArray()}};
}

QJsonObject MainViewController::assistantSecretAccess() {
    if (fileModel_) {
        const auto header = SecretContentEnvelope::readHeader(fileModel_->url().toLocalFile());
        if (header && header->state.isSecretPayload) {
            if (NoteViewController* note = shownNote()) {
                return note->assistantRequestSecretAccess();
            }
            return toolFailure(
                QStringLiteral("Open this secret note before the assistant can read it."));
        }
    }
    return {{QStringLiteral("ok"), true}, {QStringLiteral("unlocked"), true}};
}

QJsonObject MainViewController::assistantReplaceFile(const QString& content,
                                                     const QString& expectedPath,
                                                     const QString& expectedVersion) {
    if (!isCurrentFileEditableByAssistant()) {
        return notEditable();
    }
    if (NoteViewController* note = shownNote()) {
        return note->assistantReplaceFile(content, expectedPath, expectedVersion);
    }
    return toolFailure(QStringLiteral(
        "Use list_structure_files, read_file, and replace_file for kanban board files."));
}

QJsonObject MainViewController::assistantReplaceSelections(const QJsonArray& replacements,
                                                           const QString& expectedPath,
                                                           const QString& expectedVersion) {
    if (!isCurrentFileEditableByAssistant()) {
        return notEditable();
    }
    if (NoteViewController* note = shownNote()) {
        return note->assistantReplaceSelections(replacements, expectedPath, expectedVersion);
    }
    return toolFailure(QStringLiteral("Current selections are only available for markdown notes."));
}

void MainViewController::reloadAfterAssistantWrite(const QUrl& url) {
    if (!fileModel_) {
        return;
    }
    const QString openPath = standardizedPath(fileModel_->url());
    const QString writtenPath = standardizedPath(url);
    if (openPath == writtenPath) {
        // A note shows the new text where the user was. Unsaved edits are
        // written first, which keeps the assistant's version as a conflict
        // copy; edits that cannot be written stay.
        if (NoteViewController* note = shownNote(); note && !note->isDraft()) {
            note->saveChanges();
            note->reloadFromDisk();
            return;
        }
        loadFile(FileModel::create(QUrl::fromLocalFile(openPath)), true);
        return;
    }
    // A card or structure file of the open board: the board reads its
    // package again at once instead of after its quiet time.
    if (assistantFileType() == NoteAssistantFileType::kanbanBoard &&
        writtenPath.startsWith(openPath + u'/')) {
        if (auto* board = dynamic_cast<KanbanDocumentController*>(shownChild())) {
            board->reloadBoard(true);
        }
    }
}

} // namespace quillmar
