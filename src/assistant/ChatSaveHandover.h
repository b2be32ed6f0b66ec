#pragma once

#include "assistant/ChatFileSave.h"
#include "assistant/ChatModelDelegate.h"
#include "secret/SecretContentMetadata.h"

#include <QString>
#include <QUrl>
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
//
// Nobody watches the file meanwhile, so a save that finds nothing at the
// file's path looks for it, in the file's queue (which the quit waits for),
// below the folders of the sources (MovedFileSearch): a file another program
// moved or renamed there is followed, as the pane would follow it, with
// every record of it, and the save lands there. A file that is nowhere is
// not written again: the chat goes to the copy kept aside in the Local
// source (ChatFileSave::keepAside()), the one the pane made, if any, which
// the log and the next start name. Main thread.
class ChatSaveHandover final : public ChatModelDocumentContext,
                               public std::enable_shared_from_this<ChatSaveHandover> {
public:
    // sealedUnder: the password the file is sealed under now, none when it
    // is plain; changing: the file is being sealed or written back plain,
    // and saves wait for fileChanged(); metadata: the header it is sealed
    // under, which a copy kept aside is sealed under too (none: a new one);
    // keptCopy: the copy that keeps the chat aside while its file is gone.
    ChatSaveHandover(std::shared_ptr<FileModel> file, std::optional<QString> sealedUnder,
                     bool changing, std::optional<SecretContentMetadata> metadata,
                     ChatFileSave::KeptCopy keptCopy);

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
    // Looks for the file that is no longer at from, then saves chat where it
    // went, or aside.
    void lookForFile(const QUrl& from);
    void searchEnded(const QUrl& from, const std::optional<QString>& found);
    // url: where the save was asked for.
    void saveEnded(const ChatPointer& chat, const QUrl& url,
                   const std::optional<ChatFileSave::Written>& written);

    std::shared_ptr<FileModel> file_;
    std::optional<QString> sealedUnder_;
    bool isFileChanging_;
    std::optional<SecretContentMetadata> metadata_;
    ChatFileSave::KeptCopy keptCopy_;
    // The search for the file runs or waits in its queue.
    bool isLookingForFile_ = false;
    // The search found the file nowhere, and nothing is at its path.
    bool isFileGone_ = false;
    // The chat whose save came while the file was changing, or was looked for.
    std::shared_ptr<ChatModel> waiting_;
};

} // namespace quillmar
