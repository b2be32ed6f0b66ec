#pragma once

#include "assistant/ChatModelDelegate.h"

#include <QString>
#include <memory>
#include <optional>

namespace quillmar {

// Where the saves of a chat go once the pane that showed it has gone while
// its reply was still coming in, or while its file was being sealed or
// written back plain: to the chat's file, through the file's queue
// (ChatFileSave), sealed under the password the file has. While the file is
// being sealed or written back plain, the chat's save waits for that to end
// and then goes out under the password it left (none: plain), so that a
// secret chat is never written in the clear, nor refused for want of its
// password. The chat keeps the handover, and with it the password, only
// while its reply runs (ChatModel::keepDocumentContextWhileReplying()).
// Main thread.
class ChatSaveHandover final : public ChatModelDocumentContext {
public:
    // sealedUnder: the password the file is sealed under now, none when it
    // is plain; changing: the file is being sealed or written back plain,
    // and saves wait for fileChanged().
    ChatSaveHandover(std::shared_ptr<FileModel> file, std::optional<QString> sealedUnder,
                     bool changing);

    // The seal or the write back plain has ended: the file is sealed under
    // sealedUnder, or plain for none. The save that waited for it goes out.
    void fileChanged(std::optional<QString> sealedUnder);

    std::shared_ptr<FileModel> fileModel() const override { return file_; }
    void setFileModel(std::shared_ptr<FileModel> fileModel) override {
        file_ = std::move(fileModel);
    }
    bool isNoteAssistant() const override { return false; }
    void saveChat(ChatModel& chat) override;

private:
    std::shared_ptr<FileModel> file_;
    std::optional<QString> sealedUnder_;
    bool isFileChanging_;
    // The chat whose save came while the file was changing.
    std::shared_ptr<ChatModel> waiting_;
};

} // namespace quillmar
