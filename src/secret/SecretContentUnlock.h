#pragma once

#include "secret/SecretContentEnvelope.h"
#include "secret/SecretContentError.h"

#include <QString>
#include <expected>
#include <functional>
#include <optional>

namespace quillmar {

class SecretContentService;

// Unlocking a locked secret file with a password, as the note and chat panes
// do: check the password, decrypt, remember the password for biometric
// unlock. The file is read and its envelope decoded once, and every step
// works from that one read, so a large note costs one read, one Base64 and
// JSON decoding and one decryption.
class SecretContentUnlock {
public:
    SecretContentUnlock() = delete;

    struct Unlocked {
        QString text;
        // The state of the file as read, for a host that shows the text
        // without reading the file again.
        SecretContentState state;
        // The version read and its stamp, for the host's change checks.
        FileIdentity version;
        SecretEnvelopeStamp stamp;
    };

    struct Refusal {
        enum class Reason {
            // The file holds no secret header that decodes, or cannot be read.
            unavailable,
            incorrectPassword,
            // The password is right, but the content does not decrypt or the
            // host could not read it.
            unopenable,
        };
        Reason reason;
        // What failed, for `unavailable` and a content that does not decrypt.
        std::optional<SecretContentError> error;
    };

    // The host's own reading of the decrypted text (a chat decodes it);
    // false keeps the content locked.
    using Acceptance = std::function<bool(const QString& text)>;

    // The password is remembered only once the text is in hand and accepted,
    // so that a password that opens nothing readable is never offered for
    // biometric unlock.
    static std::expected<Unlocked, Refusal> unlock(const SecretContentService& service,
                                                   const QString& path, const QString& password,
                                                   const Acceptance& accept = {});
    // The same without remembering the password: it touches no shared state,
    // so a host may run it off the main thread and then remember the password
    // there with remember().
    static std::expected<Unlocked, Refusal> open(const SecretContentService& service,
                                                 const QString& path, const QString& password,
                                                 const Acceptance& accept = {});
    static void remember(const SecretContentService& service, const QString& password,
                         const Unlocked& unlocked);
};

} // namespace quillmar
