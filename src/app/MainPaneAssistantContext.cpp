/*
 * Answers the assistant's questions from the main pane as it stands at the moment of the call,
 * keeping no copy of the file between calls. The file model leads to the type, and the pane's
 * secret state to the access answer. The snapshot, the selections and both replace operations
 * return fixed answers that do not look at the pane.
 */
#include "app/MainPaneAssistantContext.h"

#include "assistant/tools/NoteAssistantFileClassifier.h"
#include "documents/MainViewController.h"
#include "storage/FileModel.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace quillmar {

namespace {

QJsonObject notEditableResult() {
    return {{QStringLiteral("ok"), false},
            {QStringLiteral("error"),
             QCoreApplication::translate("MainPaneAssistantContext",
                                         "The current file is not editable by the assistant.")}};
}

} // namespace

std::shared_ptr<FileModel> MainPaneAssistantContext::fileModel() const {
    // With no child shown, the pane is not asked for a file, so callers must expect null.
    return pane_.shownChild() ? pane_.fileModel() : nullptr;
}

NoteAssistantFileType MainPaneAssistantContext::assistantFileType() const {
    const auto file = fileModel();
    return file ? NoteAssistantFileClassifier::fileType(file->url().toLocalFile())
                : NoteAssistantFileType::unknown;
}

bool MainPaneAssistantContext::isCurrentFileEditableByAssistant() const {
    // The editor's live text cannot be rewritten through here yet.
    return false;
}

std::optional<QJsonObject> MainPaneAssistantContext::assistantFileSnapshot() {
    return std::nullopt;
}

QJsonObject MainPaneAssistantContext::assistantSelections() {
    // The key is present with an empty array, so a reader looking it up finds a list of length
    // zero.
    return {{QStringLiteral("selections"), QJsonArray()}};
}

QJsonObject MainPaneAssistantContext::assistantSecretAccess() {
    // False in one case: the content is secret and still locked.
    return {{QStringLiteral("ok"), !pane_.isSecretContent() || pane_.isSecretContentUnlocked()}};
}

QJsonObject MainPaneAssistantContext::assistantReplaceFile(const QString&, const QString&,
                                                           const QString&) {
    // Neither the path nor the version is compared, since nothing is written.
    return notEditableResult();
}

QJsonObject MainPaneAssistantContext::assistantReplaceSelections(const QJsonArray&, const QString&,
                                                                 const QString&) {
    return notEditableResult();
}

void MainPaneAssistantContext::reloadAfterAssistantWrite(const QUrl&) {}

} // namespace quillmar
