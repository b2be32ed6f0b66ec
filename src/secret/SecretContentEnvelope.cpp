#include "secret/SecretContentEnvelope.h"

#include "platform/core/FileReading.h"
#include "platform/core/StrictJson.h"
#include "platform/core/StrictUtf8.h"
#include "secret/StrictBase64.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace quillmar {

namespace {

using nlohmann::json;

std::optional<QString> stringValue(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(found->get_ref<const std::string&>());
}

std::optional<bool> boolValue(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_boolean()) {
        return std::nullopt;
    }
    return found->get<bool>();
}

std::optional<double> numberValue(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        return std::nullopt;
    }
    return found->get<double>();
}

// An integer written as 1 or 1.0 alike; a fraction or a value out of range fails.
std::optional<int> integerValue(const json& object, const char* key) {
    const auto number = numberValue(object, key);
    if (!number || std::trunc(*number) != *number || *number < std::numeric_limits<int>::min() ||
        *number > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return int(*number);
}

std::optional<SecretContentMetadata> metadataFromJson(const json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto id = stringValue(object, "id");
    const auto isSecret = boolValue(object, "isSecret");
    const auto passwordSalt = stringValue(object, "passwordSalt");
    const auto passwordVerifier = stringValue(object, "passwordVerifier");
    const auto encryptionSalt = stringValue(object, "encryptionSalt");
    const auto encryptionVersion = integerValue(object, "encryptionVersion");
    const auto storesPassword = boolValue(object, "storesPasswordInKeychain");
    const auto createdAt = numberValue(object, "createdAt");
    const auto updatedAt = numberValue(object, "updatedAt");
    if (!id || !isSecret || !passwordSalt || !passwordVerifier || !encryptionSalt ||
        !encryptionVersion || !storesPassword || !createdAt || !updatedAt) {
        return std::nullopt;
    }
    return SecretContentMetadata{*id,
                                 *isSecret,
                                 *passwordSalt,
                                 *passwordVerifier,
                                 *encryptionSalt,
                                 *encryptionVersion,
                                 *storesPassword,
                                 *createdAt,
                                 *updatedAt};
}

json metadataToJson(const SecretContentMetadata& metadata) {
    return json{{"id", metadata.id.toStdString()},
                {"isSecret", metadata.isSecret},
                {"passwordSalt", metadata.passwordSalt.toStdString()},
                {"passwordVerifier", metadata.passwordVerifier.toStdString()},
                {"encryptionSalt", metadata.encryptionSalt.toStdString()},
                {"encryptionVersion", metadata.encryptionVersion},
                {"storesPasswordInKeychain", metadata.storesPasswordInKeychain},
                {"createdAt", metadata.createdAt},
                {"updatedAt", metadata.updatedAt}};
}

} // namespace

bool SecretContentEnvelope::startsWithMarker(QByteArrayView firstBytes) {
    return firstBytes.startsWith(secretContentMarker);
}

bool SecretContentEnvelope::fileStartsWithMarker(const QString& path) {
    const auto head = readFileBytes(path, secretContentMarker.size());
    return head && startsWithMarker(*head);
}

QString SecretContentEnvelope::encode(const EncryptedPayload& payload) {
    const json object{{"metadata", metadataToJson(payload.metadata)},
                      {"ciphertext", payload.ciphertext.toStdString()}};
    const std::string text = object.dump(-1, ' ', false, json::error_handler_t::replace);
    return prefix + StrictBase64::encode(QByteArrayView(text.data(), qsizetype(text.size())));
}

namespace {

// A payload as decoded from its JSON, the ciphertext still in its bytes.
struct DecodedPayload {
    SecretContentMetadata metadata;
    std::string ciphertext;
};

std::optional<DecodedPayload> decodePayload(QByteArrayView body) {
    const auto bytes = StrictBase64::decode(body);
    if (!bytes) {
        return std::nullopt;
    }
    auto parsed = parseJsonStrictly(*bytes);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    json& object = *parsed;
    const auto metadata = metadataFromJson(object.value("metadata", json()));
    const auto ciphertext = object.find("ciphertext");
    if (!metadata || ciphertext == object.end() || !ciphertext->is_string()) {
        return std::nullopt;
    }
    return DecodedPayload{*metadata, std::move(ciphertext->get_ref<std::string&>())};
}

} // namespace

std::optional<EncryptedPayload> SecretContentEnvelope::decode(QStringView text) {
    if (!text.startsWith(prefix)) {
        return std::nullopt;
    }
    // Characters beyond Latin-1 become "?", which Base64 decoding refuses.
    auto payload = decodePayload(QByteArrayView(text.sliced(prefix.size()).toLatin1()));
    if (!payload) {
        return std::nullopt;
    }
    return EncryptedPayload{payload->metadata, QString::fromStdString(payload->ciphertext)};
}

SecretContentState SecretContentEnvelope::stateOf(QStringView text) {
    if (!text.startsWith(prefix)) {
        return {};
    }
    const auto payload = decode(text);
    return {payload ? std::optional(payload->metadata) : std::nullopt, true};
}

std::optional<QString> SecretContentEnvelope::readUtf8File(const QString& path) {
    const auto bytes = readFileBytes(path);
    if (!bytes) {
        return std::nullopt;
    }
    return decodeStrictUtf8(*bytes, InitialByteOrderMark::keep);
}

std::optional<SecretContentState> SecretContentEnvelope::readSecretPayload(const QString& path) {
    auto file = readFile(path);
    if (!file) {
        return std::nullopt;
    }
    return std::move(file->state);
}

std::optional<SecretContentFile> SecretContentEnvelope::readFile(const QString& path) {
    const auto read = readFileBytes(path);
    if (!read) {
        return std::nullopt;
    }
    const QByteArray& bytes = *read;
    const QByteArrayView prefixBytes(prefix.data(), prefix.size());
    if (!bytes.startsWith(prefixBytes)) {
        auto text = decodeStrictUtf8(bytes, InitialByteOrderMark::keep);
        if (!text) {
            return std::nullopt;
        }
        return SecretContentFile{{}, {}, std::move(*text)};
    }
    if (auto payload = decodePayload(QByteArrayView(bytes).sliced(prefix.size()))) {
        return SecretContentFile{
            {std::move(payload->metadata), true}, std::move(payload->ciphertext), {}};
    }
    // A body that does not decode still marks the file secret, if it is text.
    if (!decodeStrictUtf8(bytes, InitialByteOrderMark::keep)) {
        return std::nullopt;
    }
    return SecretContentFile{{std::nullopt, true}, {}, {}};
}

} // namespace quillmar
