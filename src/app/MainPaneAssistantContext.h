#pragma once

#include "assistant/tools/NoteAssistantDocumentContext.h"

namespace quillmar {

class MainViewController;

// What the note assistant's tools learn of the item open in the main pane:
// the file and its type, so that every question names what the user is
// looking at. Reading the editor's live text and writing into it are not
// offered here yet: the item counts as not editable and those operations
// answer as when no note is open. Main thread only.
class MainPaneAssistantContext final : public NoteAssistantDocumentContext {
public:
    explicit MainPaneAssistantContext(MainViewController& pane)
        : pane_(pane) {}

    std::shared_ptr<FileModel> fileModel() const override;
    NoteAssistantFileType assistantFileType() const override;
    bool isCurrentFileEditableByAssistant() const override;
    std::optional<QJsonObject> assistantFileSnapshot() override;
    QJsonObject assistantSelections() override;
    QJsonObject assistantSecretAccess() override;
    QJsonObject assistantReplaceFile(const QString& content, const QString& expectedPath,
                                     const QString& expectedVersion) override;
    QJsonObject assistantReplaceSelections(const QJsonArray& replacements,
                                           const QString& expectedPath,
                                           const QString& expectedVersion) override;
    void reloadAfterAssistantWrite(const QUrl& url) override;

private:
    MainViewController& pane_;
};

} // namespace quillmar
