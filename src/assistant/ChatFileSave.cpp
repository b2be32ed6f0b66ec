#include "assistant/ChatFileSave.h"

#include "storage/FileModel.h"
#include "storage/Logger.h"
#include "storage/Notifications.h"

#include <cerrno>

namespace quillmar {

bool ChatFileSave::queue(const ChatPointer& chat, const FileModel& file,
                         const std::optional<QString>& password, Ended ended) {
    if (const auto reason = file.readOnlyReason()) {
        Logger::console(*reason);
        return false;
    }
    const auto queue = ChatFileQueue::of(file.url());
    const auto save =
        std::make_shared<ChatFileSave>(Passkey{}, chat, password, std::move(ended), queue);
    queue->enqueue(save->turn(), chat.get());
    return true;
}

ChatFileSave::ChatFileSave(Passkey, ChatPointer chat, std::optional<QString> password, Ended ended,
                           std::shared_ptr<ChatFileQueue> queue)
    : chat_(std::move(chat))
    , password_(std::move(password))
    , ended_(std::move(ended))
    , queue_(std::move(queue)) {}

ChatFileQueue::Turn ChatFileSave::turn() {
    return [self = shared_from_this()](const QString& path) -> std::optional<ChatFileQueue::Work> {
        // Copied now, knowing the version of the file that the work before
        // this save left.
        const ChatPointer record = self->chat_->recordSnapshot();
        return [self, record, path]() -> ChatFileQueue::End {
            auto written =
                SystemService::writeChat(*record, path, QUrl::fromLocalFile(path), self->password_);
            return [self, record, path, written = std::move(written)] {
                self->finish(record, path, written);
            };
        };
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
    chat_->setFileVersion(written->version);
    if (written->conflictCopy) {
        postConflictCopyKept(QUrl::fromLocalFile(path), *written->conflictCopy);
    }
    if (ended_) {
        ended_(Written{record, written->version});
    }
}

} // namespace quillmar
