/*
 * Decodes server answers into Hub types, giving no value when a required part does not fit. The
 * public functions parse the bytes once and hand the resulting JSON value to field readers that
 * check presence and kind before converting. Readers report failure through their result, and
 * decoders stop at the first failure, so partly filled objects are discarded.
 */
#include "hub/HubWire.h"

#include "platform/core/StrictJson.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

namespace quillmar::HubWire {

namespace {

using Json = nlohmann::json;

// Field readers: false when the key is missing or holds another kind. The
// optional readers also accept a missing key or null as absent.
bool readInteger(const Json& object, const char* key, qint64& out) {
    const auto it = object.find(key);
    // A number written as 5.0 is a floating-point value in JSON terms here and is refused, as is
    // "5".
    if (it == object.end() || !it->is_number_integer())
        return false;
    // The library stores non-negative integers as unsigned. The range check comes before the cast,
    // so 9223372036854775808, one above the largest qint64, fails instead of turning negative.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return false;
        out = static_cast<qint64>(value);
    } else {
        out = it->get<std::int64_t>();
    }
    return true;
}

// Callers must have checked that the value is a string, because get_ref throws for another kind.
QString toQString(const Json& value) {
    return QString::fromStdString(value.get_ref<const std::string&>());
}

bool readString(const Json& object, const char* key, QString& out) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return false;
    out = toQString(*it);
    return true;
}

// Distinguishes three cases: missing or null succeeds with an empty result, a string succeeds with
// its text, and another kind fails.
bool readOptionalString(const Json& object, const char* key, std::optional<QString>& out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        out.reset();
        return true;
    }
    if (!it->is_string())
        return false;
    out = toQString(*it);
    return true;
}

bool readOptionalInteger(const Json& object, const char* key, std::optional<qint64>& out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        out.reset();
        return true;
    }
    qint64 value = 0;
    // Reuses the required reader for kind and range, so a present but unsuitable number fails
    // instead of counting as absent.
    if (!readInteger(object, key, value))
        return false;
    out = value;
    return true;
}

// Only the link may be missing or null. Empty strings are accepted, and times stay unparsed text,
// so a badly formed time does not reject the message.
std::optional<HubMessage> message(const Json& object) {
    HubMessage m;
    if (!object.is_object() || !readInteger(object, "id", m.id) ||
        !readString(object, "title", m.title) || !readString(object, "category", m.category) ||
        !readString(object, "details", m.details) || !readString(object, "icon", m.icon) ||
        !readOptionalString(object, "link", m.link) ||
        !readString(object, "category_id", m.categoryID) ||
        !readString(object, "created_at", m.createdAt) ||
        !readString(object, "expires_at", m.expiresAt))
        return std::nullopt;
    return m;
}

std::optional<HubCategory> category(const Json& object) {
    HubCategory c;
    if (!object.is_object() || !readString(object, "id", c.id) ||
        !readString(object, "category", c.category) || !readString(object, "icon", c.icon) ||
        !readInteger(object, "latest_message_id", c.latestMessageID))
        return std::nullopt;
    return c;
}

// Every element must decode, or the whole array fails.
template <typename T, typename Decode>
bool readArray(const Json& object, const char* key, QList<T>& out, Decode decode) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return false;
    // Reserves room for the full array; on a later failure, out keeps the elements decoded so far,
    // and the callers below discard it.
    out.reserve(static_cast<qsizetype>(it->size()));
    for (const Json& element : *it) {
        std::optional<T> value = decode(element);
        if (!value)
            return false;
        out.append(std::move(*value));
    }
    return true;
}

// Wraps the string check in the form readArray() expects from an element decoder.
std::optional<QString> string(const Json& value) {
    if (!value.is_string())
        return std::nullopt;
    return toQString(value);
}

// Anything that is not exactly one JSON value reads as a discarded value,
// which no decoder below accepts.
Json parse(const QByteArray& bytes) {
    // A discarded value is not an object, so the is_object() checks turn a parse failure into an
    // absent result without a separate error path.
    auto json = parseJsonStrictly(bytes);
    return json ? std::move(*json) : Json(Json::value_t::discarded);
}

} // namespace

std::optional<HubMessage> decodeMessage(const QByteArray& json) {
    return message(parse(json));
}

std::optional<HubCategory> decodeCategory(const QByteArray& json) {
    return category(parse(json));
}

std::optional<Page> decodePage(const QByteArray& json) {
    const Json object = parse(json);
    Page page;
    QList<QString> ids;
    if (!object.is_object() || !readArray(object, "messages", page.messages, message) ||
        !readOptionalString(object, "next_cursor", page.nextCursor))
        return std::nullopt;
    const auto hasMore = object.find("has_more");
    // Required as a real boolean; 0, 1 and null are refused.
    if (hasMore == object.end() || !hasMore->is_boolean())
        return std::nullopt;
    page.hasMore = hasMore->get<bool>();
    if (!readArray(object, "accessible_category_ids", ids, string) ||
        !readString(object, "server_time", page.serverTime))
        return std::nullopt;
    page.accessibleCategoryIDs = ids;
    return page;
}

std::optional<QList<HubCategory>> decodeCategoryPage(const QByteArray& json) {
    const Json object = parse(json);
    QList<HubCategory> categories;
    if (!object.is_object() || !readArray(object, "categories", categories, category))
        return std::nullopt;
    return categories;
}

// An empty object decodes with both fields absent, which differs from a failure: {"message_id":7}
// gives 7 without a category, while {"message_id":"7"} gives no event.
std::optional<MessageEvent> decodeMessageEvent(const QByteArray& json) {
    const Json object = parse(json);
    MessageEvent event;
    if (!object.is_object() || !readOptionalInteger(object, "message_id", event.messageID) ||
        !readOptionalString(object, "category_id", event.categoryID))
        return std::nullopt;
    return event;
}

} // namespace quillmar::HubWire
