/*
 * Keeps the keys derived from one password, by salt, so that documents sharing a salt need one
 * derivation. prepare() and decryptContent() both go through usePassword() first, which empties
 * the cache when the password differs, so a kept key belongs to password_. prepare() fills the
 * cache ahead for a set of documents, and decryptContent() derives a missing key on demand.
 */
#include "kanban/KanbanSecretKeyCache.h"

#include "platform/core/Dispatch.h"
#include "secret/SecretContentCrypto.h"
#include "secret/SecretContentEnvelope.h"

#include <optional>
#include <set>
#include <vector>

namespace quillmar {

void KanbanSecretKeyCache::usePassword(const QString& password) {
    SecretBytes candidate = SecretBytes::fromUtf8(password);
    if (candidate.view() != password_.view()) {
        // clear() also resets password_, so the new one has to be stored after it.
        clear();
        password_ = std::move(candidate);
    }
}

void KanbanSecretKeyCache::prepare(const QStringList& paths, const QString& password) {
    usePassword(password);
    std::set<QString> saltsInUse;
    std::vector<SecretContentMetadata> missing;
    for (const QString& path : paths) {
        const auto state = SecretContentEnvelope::readSecretPayload(path);
        if (!state || !state->metadata || !state->metadata->isSecret) {
            continue;
        }
        const QString& salt = state->metadata->encryptionSalt;
        // The salt is recorded even when its key is kept, as the eviction below goes by this set.
        // With documents of salts A, A and B and keys for A and C, only B is derived and C is
        // dropped.
        if (saltsInUse.insert(salt).second && !keys_.contains(salt)) {
            missing.push_back(*state->metadata);
        }
    }
    std::erase_if(keys_, [&](const auto& entry) { return !saltsInUse.contains(entry.first); });

    // Each worker writes only its own slot, so the slots need no lock, and keys_ is changed after
    // the parallel run. A failed derivation leaves its slot empty; decryptContent() then tries
    // again and can return the error.
    std::vector<std::optional<SecretBytes>> derived(missing.size());
    dispatch::concurrentPerform(missing.size(), [&](std::size_t index) {
        if (auto key = SecretContentCrypto::deriveSecretKey(password, missing[index])) {
            derived[index] = std::move(*key);
        }
    });
    for (std::size_t index = 0; index < missing.size(); ++index) {
        if (derived[index]) {
            keys_.emplace(missing[index].encryptionSalt, std::move(*derived[index]));
        }
    }
}

std::expected<QString, SecretContentError>
KanbanSecretKeyCache::decryptContent(const QString& path, const QString& password) {
    usePassword(password);
    auto text = SecretContentEnvelope::readUtf8File(path);
    if (!text) {
        return std::unexpected(SecretContentError::Code::unableToReadContent);
    }
    // Text without the prefix is a plain document and is returned as it stands.
    if (!text->startsWith(SecretContentEnvelope::prefix)) {
        return std::move(*text);
    }
    const auto payload = SecretContentEnvelope::decode(*text);
    if (!payload) {
        return std::unexpected(SecretContentError::Code::metadataUnavailable);
    }
    auto key = keys_.find(payload->metadata.encryptionSalt);
    if (key == keys_.end()) {
        auto derived = SecretContentCrypto::deriveSecretKey(password, payload->metadata);
        if (!derived) {
            return std::unexpected(derived.error());
        }
        key = keys_.emplace(payload->metadata.encryptionSalt, std::move(*derived)).first;
    }
    return SecretContentCrypto::openContent(payload->ciphertext, key->second);
}

void KanbanSecretKeyCache::clear() {
    // Each key is overwritten as it is released.
    keys_.clear();
    password_ = SecretBytes();
}

} // namespace quillmar
