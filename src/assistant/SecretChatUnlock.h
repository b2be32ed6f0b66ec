#pragma once

#include "secret/SecretContentEnvelope.h"

#include <QString>
#include <expected>
#include <memory>

namespace quillmar {

class ChatModel;
class SecretContentService;

// Opening a secret chat file with its password. A chat counts as unlocked
// only with its messages in hand: when the password is right but the content
// cannot be decrypted or read as a chat, the caller gets no password and so
// stays locked, and a later save (the inactivity lock's, say) can never seal
// an empty chat over the real one.
class SecretChatUnlock {
public:
    SecretChatUnlock() = delete;

    struct Unlocked {
        std::shared_ptr<ChatModel> chat;
        QString password;
        // The file's state and version as they were read for the unlock.
        SecretContentState state;
        FileIdentity version;
    };
    struct Refusal {
        // A wrong password, as opposed to a file that failed.
        bool incorrectPassword = false;
        // The password was right but the content could not be opened.
        bool unreadableContent = false;
        // What the lock screen or its alert says.
        QString description;
    };

    // Checks the password, then decrypts and decodes the chat, all from one
    // read of the file. Empty content is an empty chat. It touches no shared
    // state, so that a long chat is opened off the main thread.
    static std::expected<Unlocked, Refusal> open(const SecretContentService& service,
                                                 const QString& path, const QString& password);
    // Remembers the password of a chat that opened (for biometric unlock).
    static void remember(const SecretContentService& service, const Unlocked& unlocked);
    // A wrong password, as told on the lock screen.
    static Refusal incorrectPasswordRefusal();
};

} // namespace quillmar
