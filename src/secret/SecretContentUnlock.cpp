/*
 * Turns a password and a path into a file's text or the reason for refusing it. The steps run from
 * cheap to final: read, check the password, decrypt, let the host judge the text; the first to
 * fail decides the refusal. Remembering the password is a separate last step, which works from the
 * state that the read returned.
 */
#include "secret/SecretContentUnlock.h"

#include "secret/SecretContentService.h"

namespace quillmar {

std::expected<SecretContentUnlock::Unlocked, SecretContentUnlock::Refusal>
SecretContentUnlock::unlock(const SecretContentService& service, const QString& path,
                            const QString& password, const Acceptance& accept) {
    auto unlocked = open(service, path, password, accept);
    if (unlocked) {
        remember(service, password, *unlocked);
    }
    return unlocked;
}

std::expected<SecretContentUnlock::Unlocked, SecretContentUnlock::Refusal>
SecretContentUnlock::open(const SecretContentService& service, const QString& path,
                          const QString& password, const Acceptance& accept) {
    using Reason = Refusal::Reason;
    auto file = SecretContentEnvelope::readFile(path);
    if (!file) {
        return std::unexpected(
            Refusal{Reason::unavailable, SecretContentError::Code::metadataUnavailable});
    }
    // A check that could not be made is `unavailable` with its error; one that was made and said
    // no is `incorrectPassword` below, without an error.
    const auto matches = service.verifyPassword(password, *file);
    if (!matches) {
        return std::unexpected(Refusal{Reason::unavailable, matches.error()});
    }
    if (!*matches) {
        return std::unexpected(Refusal{Reason::incorrectPassword, std::nullopt});
    }
    auto text = service.decryptContent(*file, password);
    if (!text) {
        return std::unexpected(Refusal{Reason::unopenable, text.error()});
    }
    // An empty accept takes any text. A rejection carries no error, as the decryption itself
    // succeeded.
    if (accept && !accept(*text)) {
        return std::unexpected(Refusal{Reason::unopenable, std::nullopt});
    }
    return Unlocked{std::move(*text), std::move(file->state), file->version,
                    std::move(file->stamp)};
}

void SecretContentUnlock::remember(const SecretContentService& service, const QString& password,
                                   const Unlocked& unlocked) {
    service.rememberPassword(password, unlocked.state);
}

} // namespace quillmar
