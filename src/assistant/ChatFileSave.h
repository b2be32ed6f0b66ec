#pragma once

#include "assistant/ChatModel.h"
#include "assistant/UnsavedChatCopy.h"
#include "platform/core/FileError.h"
#include "platform/core/FileIdentity.h"
#include "storage/ChatFileQueue.h"
#include "storage/SystemService.h"

#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

class FileModel;

// A save of a chat to its file, made in the file's queue (ChatFileQueue) so
// that it keeps its place among all the work on the file, whichever pane or
// chat asked for it and whether or not that one is still there when it runs.
// The chat is copied when the save's turn comes: a save that waited writes
// the chat as it is by then, and the saves of one chat asked while one of
// them waits make one write. The copy is encoded, sealed under the password
// (none: written plain) and written off the main thread. The file is only
// replaced, never made anew: one renamed or moved through the program
// meanwhile gets the save at its new place, and one deleted or moved away by
// another program is not written again. A version of others found on disk is
// kept as a conflict copy and told ("ConflictCopyKept"); the chat then knows
// the version it wrote. A chat whose file is gone is saved, in its file's
// queue all the same, to a copy kept aside (UnsavedChatCopy) instead.
//
// Until it has landed, a save is known here: when the application ends before
// the saves do (keepUnlanded()), the chats they were asked for are kept aside
// as they are then. Main thread.
class ChatFileSave : public std::enable_shared_from_this<ChatFileSave> {
    struct Passkey {};

public:
    // What a save put on disk.
    struct Written {
        // The chat as it was written.
        ChatPointer record;
        std::optional<FileIdentity> version;
        // The copy a save kept aside holds the chat (version is then none).
        std::optional<UnsavedChatCopy::Copy> keptCopy;
    };
    // A save that keeps the chat aside in place of its file, which is gone.
    struct KeptAside {
        // The secret chat's header, which its copy is sealed under.
        std::optional<SecretContentMetadata> metadata;
        // The copy the last such save made, which the new one replaces:
        // asked when the save's turn comes.
        std::function<std::optional<UnsavedChatCopy::Copy>()> replacing;
        // Why the file is not written, for the record and the log.
        QString reason;
    };
    // Runs on the main thread once the save has ended: with what it wrote,
    // none when nothing was written (the file is no longer where the save
    // was asked for, or the write failed and was logged).
    using Ended = std::function<void(const std::optional<Written>&)>;
    // The copy that keeps a chat aside while its file is gone, shared by the
    // pane that shows the chat and the handover that saves it once the pane
    // has gone (ChatSaveHandover), so that the chat keeps one copy.
    using KeptCopy = std::shared_ptr<std::optional<UnsavedChatCopy::Copy>>;

    // Queues the save of chat to file, or with keptAside, to a copy kept
    // aside. A read-only file (FileModel::readOnlyReason()) is not written,
    // and the reason is logged: false, and ended is not called.
    static bool queue(const ChatPointer& chat, const FileModel& file,
                      const std::optional<QString>& password, Ended ended = {},
                      std::optional<KeptAside> keptAside = std::nullopt);
    // Queues the save of chat, whose file another program deleted or moved
    // away, to the copy kept aside in copy's place (none: a new one), which
    // copy then names; the copy of a secret chat (password) is sealed under
    // metadata. As queue() otherwise.
    static bool keepAside(const ChatPointer& chat, const FileModel& file,
                          const std::optional<QString>& password,
                          const std::optional<SecretContentMetadata>& metadata,
                          const KeptCopy& copy, Ended ended = {});
    // The application ends before every save asked for has landed (its wait
    // for them ran out): keeps each chat whose save runs or waits aside as it
    // is now (UnsavedChatCopy), sealed when it is secret, because reason.
    // The saves are left as they are: one that still lands later only makes
    // the copy needless.
    static void keepUnlanded(const QString& reason);

    ChatFileSave(Passkey, ChatPointer chat, std::optional<QString> password, Ended ended,
                 std::shared_ptr<ChatFileQueue> queue, std::optional<KeptAside> keptAside);

private:
    ChatFileQueue::Turn turn();
    ChatFileQueue::End keepAside(const ChatPointer& record, const QString& path,
                                 const std::optional<UnsavedChatCopy::Copy>& replacing);
    void finish(const ChatPointer& record, const QString& path,
                const std::expected<SystemService::WrittenChat, FileError>& written);

    ChatPointer chat_;
    std::optional<QString> password_;
    Ended ended_;
    std::shared_ptr<ChatFileQueue> queue_;
    std::optional<KeptAside> keptAside_;
    // Its work ended, whether or not it wrote.
    bool hasEnded_ = false;
};

} // namespace quillmar
