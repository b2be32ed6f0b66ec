/*
 * Converts one JSON-RPC message between its struct and a line of JSON. Decoding parses strictly,
 * then fetches the known members through helpers that keep a malformed member apart from a missing
 * one, and fills the message only once the checks on them pass. Encoding writes the fields that
 * are set into an ordered object, so they appear in the order of the statements, "jsonrpc" first.
 */
#include "agents/MCPMessage.h"

#include "agents/JSONValueCoding.h"
#include "platform/core/StrictJson.h"

namespace quillmar {

namespace {

using Json = nlohmann::json;

// A member that is absent or null counts as missing.
const Json* member(const Json& object, const char* key) {
    // The returned pointer refers into the caller's tree and is valid only as long as that tree
    // lives.
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// The result has two layers: the outer one fails for a wrong type, the inner one is empty for a
// missing member. Callers test !x for the first and !*x for the second.
std::expected<std::optional<QString>, QString> optionalText(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        return std::unexpected(
            QStringLiteral("\"%1\" is not a string").arg(QLatin1StringView(key)));
    }
    return QString::fromStdString(value->get_ref<const std::string&>());
}

std::expected<std::optional<JSONValue>, QString> optionalValue(const Json& object,
                                                               const char* key) {
    const Json* value = member(object, key);
    if (!value) {
        return std::nullopt;
    }
    return jsoncoding::decode(*value);
}

std::expected<MCPError, QString> decodeError(const Json& json) {
    if (!json.is_object()) {
        return std::unexpected(QStringLiteral("\"error\" is not an object"));
    }
    const Json* code = member(json, "code");
    // A missing code, a string and 1.5 all end up as no value and share one error, while -32600.0
    // passes as -32600.
    const auto whole = code ? jsoncoding::wholeNumber(*code) : std::nullopt;
    if (!whole) {
        return std::unexpected(QStringLiteral("\"error\" has no integer \"code\""));
    }
    auto message = optionalText(json, "message");
    if (!message || !*message) {
        return std::unexpected(QStringLiteral("\"error\" has no text \"message\""));
    }
    auto data = optionalValue(json, "data");
    if (!data) {
        return std::unexpected(data.error());
    }
    return MCPError{*whole, **message, std::move(*data)};
}

} // namespace

QByteArray MCPMessage::encoded() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["jsonrpc"] = jsonrpc.toStdString();
    if (id) {
        json["id"] = id->toStdString();
    }
    if (method) {
        json["method"] = method->toStdString();
    }
    // Only an unset optional is skipped. One that holds a null JSONValue is written as null, which
    // decode() reads back as absent.
    if (params) {
        json["params"] = jsoncoding::encode(*params);
    }
    if (result) {
        json["result"] = jsoncoding::encode(*result);
    }
    if (error) {
        nlohmann::ordered_json member = nlohmann::ordered_json::object();
        member["code"] = error->code;
        member["message"] = error->message.toStdString();
        if (error->data) {
            member["data"] = jsoncoding::encode(*error->data);
        }
        json["error"] = std::move(member);
    }
    return jsoncoding::dump(json);
}

std::expected<MCPMessage, QString> MCPMessage::decode(QByteArrayView text) {
    const auto parsed = parseJsonStrictly(text);
    if (!parsed) {
        return std::unexpected(parsed.error().description);
    }
    const Json& json = *parsed;
    if (!json.is_object()) {
        return std::unexpected(QStringLiteral("The message is not a JSON object"));
    }
    MCPMessage message;
    auto jsonrpc = optionalText(json, "jsonrpc");
    if (!jsonrpc || !*jsonrpc) {
        return std::unexpected(QStringLiteral("\"jsonrpc\" is missing or not a string"));
    }
    message.jsonrpc = **jsonrpc;
    auto id = optionalText(json, "id");
    auto method = optionalText(json, "method");
    auto params = optionalValue(json, "params");
    auto result = optionalValue(json, "result");
    // The loops go over pointers to avoid copying the results, and there are two because a braced
    // list needs a single element type.
    for (const auto* failed : {&id, &method}) {
        if (!*failed) {
            return std::unexpected(failed->error());
        }
    }
    for (const auto* failed : {&params, &result}) {
        if (!*failed) {
            return std::unexpected(failed->error());
        }
    }
    // The inner optionals may be moved out only now, after the loops have shown that each outer
    // result holds a value.
    message.id = std::move(*id);
    message.method = std::move(*method);
    message.params = std::move(*params);
    message.result = std::move(*result);
    if (const Json* error = member(json, "error")) {
        auto decoded = decodeError(*error);
        if (!decoded) {
            return std::unexpected(decoded.error());
        }
        message.error = std::move(*decoded);
    }
    return message;
}

} // namespace quillmar
