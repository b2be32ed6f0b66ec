#pragma once

#include <memory>

namespace quillmar {

class ChatModel;
class FileModel;
class MessageModel;

// What a chat model calls on the view that shows its rows. Main thread.
class ChatModelDelegate {
public:
    virtual ~ChatModelDelegate() = default;
    // The number of messages changed: update the rows and scroll to the last.
    virtual void noteRowsChangedAndScrollToEnd() = 0;
    // The last message changed. With refreshModifiedDate the view takes the
    // chat file's current modification date as its own, so that the model's
    // own write is not taken for an outside change.
    virtual void reloadLastMessageRow(bool refreshModifiedDate) = 0;
    // That message changed; it need not be the last one (a reply stopped
    // while its tools ran, which a newer question followed).
    virtual void reloadMessageRow(const std::shared_ptr<MessageModel>& message) = 0;
};

// What a chat model reads and calls on the document that hosts it. Main thread.
class ChatModelDocumentContext {
public:
    virtual ~ChatModelDocumentContext() = default;
    // The chat file shown; none for the note assistant.
    virtual std::shared_ptr<FileModel> fileModel() const = 0;
    virtual void setFileModel(std::shared_ptr<FileModel> fileModel) = 0;
    virtual bool isNoteAssistant() const = 0;
    // Writes the chat where the host keeps it: its chat file or the note's
    // assistant history.
    virtual void saveChat(ChatModel& chat) = 0;
};

} // namespace quillmar
