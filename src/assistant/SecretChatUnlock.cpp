/*
 * Opens a secret chat by handing SecretContentUnlock a decoder that keeps the chat it builds. On
 * success the chat, password, state and version leave together as one Unlocked; otherwise the
 * reason becomes a Refusal whose flags tell a wrong password from unreadable content.
 */
#include "assistant/SecretChatUnlock.h"

#include "assistant/ChatModel.h"
#include "assistant/ChatModelCodec.h"
#include "secret/SecretContentService.h"
#include "secret/SecretContentUnlock.h"

#include <QCoreApplication>

namespace quillmar {

std::expected<SecretChatUnlock::Unlocked, SecretChatUnlock::Refusal>
SecretChatUnlock::open(const SecretContentService& service, const QString& path,
                       const QString& password) {
    // Filled by decode through its reference capture, so it is moved out only after the open call
    // has returned.
    std::shared_ptr<ChatModel> chat;
    const auto decode = [&](const QString& text) {
        if (text.isEmpty()) {
            chat = ChatModel::make();
        } else if (auto decoded = ChatModelCodec::decode(QByteArrayView(text.toUtf8()))) {
            chat = std::move(*decoded);
        }
        // Text that is not a chat leaves the pointer null, which reports the failure to the
        // unlock.
        return chat != nullptr;
    };
    auto opened = SecretContentUnlock::open(service, path, password, decode);
    if (opened) {
        return Unlocked{std::move(chat), password, std::move(opened->state), opened->version};
    }
    switch (opened.error().reason) {
    // Neither flag is set here: the password was not judged wrong, and the description comes from
    // the underlying error.
    case SecretContentUnlock::Refusal::Reason::unavailable:
        return std::unexpected(Refusal{.description = opened.error().error->description()});
    case SecretContentUnlock::Refusal::Reason::incorrectPassword:
        return std::unexpected(incorrectPasswordRefusal());
    case SecretContentUnlock::Refusal::Reason::unopenable:
        break;
    }
    return std::unexpected(Refusal{.unreadableContent = true,
                                   //: Secret content alert
                                   .description = QCoreApplication::translate(
                                       "ChatViewController", "Unable to open this content.")});
}

// open() gives an Unlocked only on success, so a refused password has none to pass here.
void SecretChatUnlock::remember(const SecretContentService& service, const Unlocked& unlocked) {
    service.rememberPassword(unlocked.password, unlocked.state);
}

SecretChatUnlock::Refusal SecretChatUnlock::incorrectPasswordRefusal() {
    return Refusal{.incorrectPassword = true,
                   //: Secret content lock screen
                   .description =
                       QCoreApplication::translate("ChatViewController", "Incorrect password.")};
}

} // namespace quillmar
