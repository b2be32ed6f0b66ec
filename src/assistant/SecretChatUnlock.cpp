#include "assistant/SecretChatUnlock.h"

#include "assistant/ChatModel.h"
#include "assistant/ChatModelCodec.h"
#include "secret/SecretContentService.h"

#include <QCoreApplication>

namespace quillmar {

std::expected<SecretChatUnlock::Unlocked, SecretChatUnlock::Refusal>
SecretChatUnlock::unlock(const SecretContentService& service, const QString& path,
                         const QString& password) {
    const auto matches = service.verifyPassword(password, path);
    if (!matches) {
        return std::unexpected(Refusal{.description = matches.error().description()});
    }
    if (!*matches) {
        return std::unexpected(Refusal{.incorrectPassword = true,
                                       //: Secret content lock screen
                                       .description = QCoreApplication::translate(
                                           "ChatViewController", "Incorrect password.")});
    }
    //: Secret content alert
    const QString unreadable =
        QCoreApplication::translate("ChatViewController", "Unable to open this content.");
    const auto text = service.decryptContent(path, password);
    if (!text) {
        return std::unexpected(Refusal{.unreadableContent = true, .description = unreadable});
    }
    std::shared_ptr<ChatModel> chat;
    if (text->isEmpty()) {
        chat = ChatModel::make();
    } else if (auto decoded = ChatModelCodec::decode(QByteArrayView(text->toUtf8()))) {
        chat = std::move(*decoded);
    } else {
        return std::unexpected(Refusal{.unreadableContent = true, .description = unreadable});
    }
    service.rememberPassword(password, path);
    return Unlocked{std::move(chat), password};
}

} // namespace quillmar
