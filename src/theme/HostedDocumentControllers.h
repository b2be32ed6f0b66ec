#pragma once

#include "platform/core/FileIdentity.h"
#include "platform/core/FileTime.h"
#include "storage/UnwrittenEdit.h"

#include <QList>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace quillmar {

class ChatDocument;
class FileModel;
class ViewController;

// What the centre pane needs of the kanban board controller. Its view
// controller adopts this interface (and SecretContentControlling); the pane
// makes one through HostedDocumentFactories. Main thread only.
class KanbanDocumentController {
public:
    virtual ~KanbanDocumentController() = default;

    virtual const std::shared_ptr<FileModel>& fileModel() const = 0;
    virtual void setFileModel(std::shared_ptr<FileModel> fileModel) = 0;
    virtual void setModifiedDate(std::optional<FileTime> date) = 0;
    // Reads the package again; force applies it even when unchanged.
    virtual void reloadBoard(bool force) = 0;
    // Shows a secret board locked, any other board loaded.
    virtual void open(std::shared_ptr<FileModel> fileModel, std::optional<FileTime> date) = 0;
    // Writes every waiting card edit; true when all were written.
    virtual bool flushPendingCardSaves() = 0;
    // The same at a termination, where nobody may be there to answer an
    // alert: none is shown. The card edits that could not be written come
    // back, for the host to keep; a secret board keeps its own sealed.
    virtual QList<UnwrittenEdit> flushPendingCardSavesAtTermination() = 0;
    virtual bool hasPendingCardSaves() const = 0;
    virtual bool isLoadingBoard() const = 0;
    virtual bool packageChangedOnDisk() const = 0;
    // Gives the board the keyboard focus: back where the person left it in
    // the board (a card, a column's title) while that is still shown, else
    // to the first card. A board without cards gives it to its first
    // column, one without columns to nothing.
    virtual void focusBoard() = 0;
};

// What the centre pane needs of the chat controller, made the same way.
class ChatDocumentController {
public:
    virtual ~ChatDocumentController() = default;

    // Shows a chat file; a secret one is bound locked.
    virtual void open(std::shared_ptr<FileModel> fileModel, std::optional<FileTime> date) = 0;
    virtual void setFileModel(std::shared_ptr<FileModel> fileModel) = 0;
    virtual void reloadIfFileChanged() = 0;
    // Cancels a running request without saving.
    virtual void stopStreaming() = 0;
    // The message composer, which takes the focus.
    virtual QWidget* chatTextView() const = 0;

    // The chat's file gone from its path (another program deleted or moved
    // it): the host looks for where it went, by the version the chat last
    // read or wrote (its digest), and tells the chat what it found.
    virtual const std::optional<FileIdentity>& seenVersion() const = 0;
    virtual bool isFileGone() const = 0;
    // The host looks for the file: the chat's saves wait.
    virtual void setFileGone() = 0;
    // The file is bound where it was found, or is back at its path: saves
    // go there again, the one that waited first.
    virtual void fileWasFound() = 0;
    // The file is nowhere: the chat says so, writes nothing where it was,
    // and keeps what changes aside.
    virtual void fileStaysGone() = 0;
    // What the chat calls when one of its saves finds the file gone before
    // the host did; without one, the file counts as gone at once.
    void setFileWentMissingHandler(std::function<void()> handler) {
        fileWentMissing_ = std::move(handler);
    }

protected:
    void reportFileWentMissing() {
        if (fileWentMissing_) {
            fileWentMissing_();
        } else {
            setFileGone();
            fileStaysGone();
        }
    }

private:
    std::function<void()> fileWentMissing_;
};

// Makers of the board and chat controllers, filled in by the libraries that
// provide them. A maker returns a view controller that adopts the matching
// interface above; without one the pane shows that such items cannot be
// opened yet.
struct HostedDocumentFactories {
    std::function<std::unique_ptr<ViewController>()> makeKanbanController;
    std::function<std::unique_ptr<ViewController>()> makeChatController;
};

} // namespace quillmar
