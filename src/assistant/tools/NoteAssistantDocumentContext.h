#pragma once

#include "assistant/tools/NoteAssistantFileType.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace quillmar {

class FileModel;

// What the assistant tools need of the document open in the main pane. The
// document host implements it; the tools hold it weakly and call it on the
// main thread only.
class NoteAssistantDocumentContext {
public:
    virtual ~NoteAssistantDocumentContext() = default;

    // The open file (a note, a chat or a board package), or nullptr.
    virtual std::shared_ptr<FileModel> fileModel() const = 0;
    virtual NoteAssistantFileType assistantFileType() const = 0;
    // True only for an open note, board or card that is not locked secret content.
    virtual bool isCurrentFileEditableByAssistant() const = 0;

    // The open note as a snapshot object ({"path", "kind", "type",
    // "capabilities", "version", "content"}: the editor's text, unsaved edits
    // included, versioned with its selections); none when no note is shown in
    // the editor, in preview mode, or while it is locked.
    virtual std::optional<QJsonObject> assistantFileSnapshot() = 0;
    // {"path", "type", "version", "selections": [selection objects]}.
    virtual QJsonObject assistantSelections() = 0;
    // {"ok": true, ...} when the open file can be read (not secret, or
    // unlocked now, possibly after asking the user); an "ok" false answer is
    // passed on as the tool's result.
    virtual QJsonObject assistantSecretAccess() = 0;
    // Replace the open note's whole text, or the text of its selections by id,
    // when the path and the version still match; the answer is the tool's result.
    virtual QJsonObject assistantReplaceFile(const QString& content, const QString& expectedPath,
                                             const QString& expectedVersion) = 0;
    virtual QJsonObject assistantReplaceSelections(const QJsonArray& replacements,
                                                   const QString& expectedPath,
                                                   const QString& expectedVersion) = 0;
    // A tool wrote url: reopen or reload the open item when it is that file or
    // lies inside the open board package.
    virtual void reloadAfterAssistantWrite(const QUrl& url) = 0;
};

} // namespace quillmar
