#include "platform/core/StrictJson.h"

#include <QCoreApplication>
#include <QJsonParseError>
#include <optional>

namespace quillmar {

namespace {

JsonReadError invalidJson() {
    //: Error description when a file or a reply does not hold valid JSON
    return {JsonReadError::Kind::invalid,
            QCoreApplication::translate("JsonReadError", "The data is not valid JSON.")};
}

JsonReadError tooDeepJson() {
    return {JsonReadError::Kind::tooDeep,
            //: Error description when JSON nests too deeply to be read; %1 is the limit
            QCoreApplication::translate("JsonReadError",
                                        "The JSON data is nested deeper than %1 levels.")
                .arg(maximumJsonDepth)};
}

// Refuses NUL bytes and nesting past the cap before any parser sees the
// bytes. Brackets inside strings are skipped; on text that is not JSON the
// count may be off, but the parser refuses such text anyway.
std::optional<JsonReadError> screen(QByteArrayView utf8) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char byte : utf8) {
        if (byte == '\0') {
            return invalidJson();
        }
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (byte == '\\') {
                escaped = true;
            } else if (byte == '"') {
                inString = false;
            }
            continue;
        }
        switch (byte) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > maximumJsonDepth) {
                return tooDeepJson();
            }
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return std::nullopt;
}

template <class Json> std::expected<Json, JsonReadError> parseNlohmann(QByteArrayView utf8) {
    if (auto refused = screen(utf8)) {
        return std::unexpected(std::move(*refused));
    }
    Json value = Json::parse(utf8.begin(), utf8.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        return std::unexpected(invalidJson());
    }
    return value;
}

} // namespace

std::expected<nlohmann::json, JsonReadError> parseJsonStrictly(QByteArrayView utf8) {
    return parseNlohmann<nlohmann::json>(utf8);
}

std::expected<nlohmann::ordered_json, JsonReadError> parseOrderedJsonStrictly(QByteArrayView utf8) {
    return parseNlohmann<nlohmann::ordered_json>(utf8);
}

std::expected<QJsonDocument, JsonReadError> parseQtJsonStrictly(QByteArrayView utf8) {
    if (auto refused = screen(utf8)) {
        return std::unexpected(std::move(*refused));
    }
    QJsonParseError error;
    QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(utf8.data(), utf8.size()), &error);
    if (error.error != QJsonParseError::NoError) {
        return std::unexpected(invalidJson());
    }
    return document;
}

} // namespace quillmar
