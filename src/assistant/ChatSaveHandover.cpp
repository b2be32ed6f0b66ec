/*
 * Routes each save of a chat to one of four ends: held in waiting_, queued for its file, held
 * while a vanished file is searched for, or kept aside. fileChanged() and searchEnded() clear
 * their flag and then call saveChat() again, so the choice is made afresh with the new password or
 * path. saveEnded() sends a failed write back through saveChat() when the file has vanished
 * meanwhile.
 */
#include "assistant/ChatSaveHandover.h"

#include "platform/core/PosixFile.h"
#include "storage/ChatFileQueue.h"
#include "storage/FileModel.h"
#include "storage/ItemMoveRecords.h"
#include "storage/ItemRename.h"
#include "storage/MovedFileSearch.h"
#include "storage/SourceService.h"

#include <QStringList>
#include <utility>

namespace quillmar {

ChatSaveHandover::ChatSaveHandover(std::shared_ptr<FileModel> file,
                                   std::optional<QString> sealedUnder, bool changing,
                                   std::optional<SecretContentMetadata> metadata,
                                   ChatFileSave::KeptCopy keptCopy)
    : file_(std::move(file))
    , sealedUnder_(std::move(sealedUnder))
    , isFileChanging_(changing)
    , metadata_(std::move(metadata))
    , keptCopy_(std::move(keptCopy)) {}

void ChatSaveHandover::fileChanged(std::optional<QString> sealedUnder) {
    sealedUnder_ = std::move(sealedUnder);
    isFileChanging_ = false;
    // The exchange empties waiting_ before the call, because saveChat() may fill it again when it
    // has to look for the file.
    if (const auto chat = std::exchange(waiting_, nullptr)) {
        saveChat(*chat);
    }
}

void ChatSaveHandover::saveChat(ChatModel& chat) {
    if (isFileChanging_ || isLookingForFile_) {
        // Saves that come during the wait share this one slot, so several of them go out as one.
        waiting_ = chat.shared_from_this();
        return;
    }
    if (!file_) {
        return;
    }
    const ChatPointer saved = chat.shared_from_this();
    if (posix::isNothingAt(file_->nativePath())) {
        // A search that found nothing has set isFileGone_, so the retry from searchEnded() ends
        // here instead of searching again.
        if (isFileGone_) {
            ChatFileSave::keepAside(saved, *file_, sealedUnder_, metadata_, keptCopy_);
        } else {
            waiting_ = saved;
            lookForFile(file_->url());
        }
        return;
    }
    // Something is at the path again, so a later disappearance gets a search of its own.
    isFileGone_ = false;
    ChatFileSave::queue(saved, *file_, sealedUnder_,
                        [self = shared_from_this(), saved,
                         url = file_->url()](const std::optional<ChatFileSave::Written>& written) {
                            self->saveEnded(saved, url, written);
                        });
}

void ChatSaveHandover::lookForFile(const QUrl& from) {
    isLookingForFile_ = true;
    QStringList folders;
    for (const QUrl& root : SourceService::shared().rootUrls()) {
        folders.append(root.toLocalFile());
    }
    ChatFileQueue::of(from)->enqueue([self = shared_from_this(), folders,
                                      from](const QString&) -> std::optional<ChatFileQueue::Work> {
        // Known once the work on the file asked before has ended.
        const auto version = self->waiting_ ? self->waiting_->fileVersion() : std::nullopt;
        // The search works on the captured copies alone; the members change only in the end step
        // it returns.
        return [self, folders, from, version]() -> ChatFileQueue::End {
            const auto found = version ? MovedFileSearch::find(folders, *version) : std::nullopt;
            return [self, from, found] { self->searchEnded(from, found); };
        };
    });
}

void ChatSaveHandover::searchEnded(const QUrl& from, const std::optional<QString>& found) {
    isLookingForFile_ = false;
    if (found && file_) {
        // As after a move made in the sidebar: the records of the file, the
        // open chat's among them, and the sidebar follow it.
        const QUrl to = QUrl::fromLocalFile(*found);
        carryRecordsOfMovedItem(from, to, false);
        // Must come before saveChat() below, which checks file_ for its path.
        file_->setUrl(to);
        postItemRenamed(QVariant(), from, to);
    } else {
        isFileGone_ = true;
    }
    if (const auto chat = std::exchange(waiting_, nullptr)) {
        saveChat(*chat);
    }
}

void ChatSaveHandover::saveEnded(const ChatPointer& chat, const QUrl& url,
                                 const std::optional<ChatFileSave::Written>& written) {
    // A failed write is taken up again only if file_ still has the URL it was meant for and
    // nothing is there; after another failure nothing is retried here.
    if (!written) {
        // Gone from its path since the save was asked: the chat is followed
        // to where it went, or kept aside.
        if (file_ && file_->url() == url && posix::isNothingAt(file_->nativePath())) {
            saveChat(*chat);
        }
        return;
    }
    // The file holds the chat again, and all that its copy held.
    if (*keptCopy_) {
        // The shared slot is emptied first, so that no holder of it finds a copy that has been
        // removed.
        UnsavedSecretText::remove(*std::exchange(*keptCopy_, std::nullopt));
    }
}

} // namespace quillmar
