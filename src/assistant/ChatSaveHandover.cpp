#include "assistant/ChatSaveHandover.h"

#include "assistant/ChatFileSave.h"
#include "storage/FileModel.h"

#include <utility>

namespace quillmar {

ChatSaveHandover::ChatSaveHandover(std::shared_ptr<FileModel> file,
                                   std::optional<QString> sealedUnder, bool changing)
    : file_(std::move(file))
    , sealedUnder_(std::move(sealedUnder))
    , isFileChanging_(changing) {}

void ChatSaveHandover::fileChanged(std::optional<QString> sealedUnder) {
    sealedUnder_ = std::move(sealedUnder);
    isFileChanging_ = false;
    if (const auto chat = std::exchange(waiting_, nullptr)) {
        saveChat(*chat);
    }
}

void ChatSaveHandover::saveChat(ChatModel& chat) {
    if (isFileChanging_) {
        waiting_ = chat.shared_from_this();
        return;
    }
    if (file_) {
        ChatFileSave::queue(chat.shared_from_this(), *file_, sealedUnder_);
    }
}

} // namespace quillmar
