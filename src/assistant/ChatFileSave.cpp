#include "assistant/ChatFileSave.h"

#include "storage/FileModel.h"
#include "storage/Logger.h"
#include "storage/Notifications.h"

#include <QCoreApplication>
#include <QSet>
#include <cerrno>
#include <vector>

namespace quillmar {

namespace {

// The saves asked for, held weakly: one replaced by a later save of its chat
// before its turn has gone, and so has one soon after it ended. Main thread.
std::vector<std::weak_ptr<ChatFileSave>>& askedSaves() {
    static std::vector<std::weak_ptr<ChatFileSave>> saves;
    return saves;
}

} // namespace

bool ChatFileSave::queue(const ChatPointer& chat, const FileModel& file,
                         const std::optional<QString>& password, Ended ended,
                         std::optional<KeptAside> keptAside) {
    if (const auto reason = file.readOnlyReason()) {
        Logger::console(*reason);
        return false;
    }
    const auto queue = ChatFileQueue::of(file.url());
    const auto save = std::make_shared<ChatFileSave>(Passkey{}, chat, password, std::move(ended),
                                                     queue, std::move(keptAside));
    std::erase_if(askedSaves(),
                  [](const std::weak_ptr<ChatFileSave>& asked) { return asked.expired(); });
    askedSaves().push_back(save);
    queue->enqueue(save->turn(), chat.get());
    return true;
}

bool ChatFileSave::keepAside(const ChatPointer& chat, const FileModel& file,
                             const std::optional<QString>& password,
                             const std::optional<SecretContentMetadata>& metadata,
                             const KeptCopy& copy, Ended ended) {
    //: Why a chat's latest messages are not saved in its file, in the log and the record of
    //: kept text
    const QString reason = QCoreApplication::translate(
        "ChatFileSave", "Its file was deleted or moved away by another program.");
    return queue(
        chat, file, password,
        [copy, ended = std::move(ended)](const std::optional<Written>& written) {
            if (written && written->keptCopy) {
                *copy = written->keptCopy;
            }
            if (ended) {
                ended(written);
            }
        },
        KeptAside{metadata, [copy] { return *copy; }, reason});
}

void ChatFileSave::keepUnlanded(const QString& reason) {
    QSet<const ChatModel*> kept;
    for (const std::weak_ptr<ChatFileSave>& asked : askedSaves()) {
        const std::shared_ptr<ChatFileSave> save = asked.lock();
        if (!save || save->hasEnded_ || kept.contains(save->chat_.get())) {
            continue;
        }
        kept.insert(save->chat_.get());
        const auto& aside = save->keptAside_;
        UnsavedChatCopy::keep(*save->chat_->recordSnapshot(), save->queue_->path(), save->password_,
                              aside ? aside->metadata : std::nullopt, reason,
                              aside && aside->replacing ? aside->replacing() : std::nullopt);
    }
}

ChatFileSave::ChatFileSave(Passkey, ChatPointer chat, std::optional<QString> password, Ended ended,
                           std::shared_ptr<ChatFileQueue> queue, std::optional<KeptAside> keptAside)
    : chat_(std::move(chat))
    , password_(std::move(password))
    , ended_(std::move(ended))
    , queue_(std::move(queue))
    , keptAside_(std::move(keptAside)) {}

ChatFileQueue::Turn ChatFileSave::turn() {
    return [self = shared_from_this()](const QString& path) -> std::optional<ChatFileQueue::Work> {
        // Copied now, knowing the version of the file that the work before
        // this save left.
        const ChatPointer record = self->chat_->recordSnapshot();
        const auto replacing = self->keptAside_ && self->keptAside_->replacing
                                   ? self->keptAside_->replacing()
                                   : std::nullopt;
        return [self, record, path, replacing]() -> ChatFileQueue::End {
            if (self->keptAside_) {
                return self->keepAside(record, path, replacing);
            }
            auto written =
                SystemService::writeChat(*record, path, QUrl::fromLocalFile(path), self->password_);
            return [self, record, path, written = std::move(written)] {
                self->finish(record, path, written);
            };
        };
    };
}

ChatFileQueue::End ChatFileSave::keepAside(const ChatPointer& record, const QString& path,
                                           const std::optional<UnsavedChatCopy::Copy>& replacing) {
    const auto copy = UnsavedChatCopy::keep(*record, path, password_, keptAside_->metadata,
                                            keptAside_->reason, replacing);
    return [self = shared_from_this(), record, copy] {
        self->hasEnded_ = true;
        if (self->ended_) {
            self->ended_(copy ? std::optional(Written{record, std::nullopt, copy}) : std::nullopt);
        }
    };
}

void ChatFileSave::finish(const ChatPointer& record, const QString& path,
                          const std::expected<SystemService::WrittenChat, FileError>& written) {
    if (!written) {
        // Renamed or moved through the program while it was written: the
        // chat goes to the file's new place, before any work asked since.
        if (written.error().code == ENOENT && queue_->path() != path) {
            queue_->enqueueFirst(turn());
            return;
        }
        hasEnded_ = true;
        // A write that failed part way through the file in place left bytes
        // of the chat's own, which its next save replaces whole.
        if (const auto& left = written.error().partlyWritten) {
            chat_->setFileVersion(*left);
        }
        if (ended_) {
            ended_(std::nullopt);
        }
        return;
    }
    hasEnded_ = true;
    chat_->setFileVersion(written->version);
    for (const KeptConflictCopy& copy : written->conflictCopies) {
        postConflictCopyKept(QUrl::fromLocalFile(path), copy);
    }
    if (ended_) {
        ended_(Written{record, written->version});
    }
}

} // namespace quillmar
