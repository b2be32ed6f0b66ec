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

std::optional<EncryptedPayload> SecretContentEnvelope::decode(QStringView text) {
    if (!text.startsWith(prefix)) {
        return std::nullopt;
    }
    const auto body = StrictBase64::decode(text.sliced(prefix.size()));
    if (!body) {
        return std::nullopt;
    }
    const auto parsed = parseJsonStrictly(*body);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    const json& object = *parsed;
    const auto metadata = metadataFromJson(object.value("metadata", json()));
    const auto ciphertext = stringValue(object, "ciphertext");
    if (!metadata || !ciphertext) {
        return std::nullopt;
    }
    return EncryptedPayload{*metadata, *ciphertext};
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
    const auto text = readUtf8File(path);
    if (!text) {
        return std::nullopt;
    }
    return stateOf(*text);
}

} // namespace quillmar
