/*
 * Turns a chat into its JSON record and back, and compares two chats by what that record would
 * hold. Writing runs down from the chat to its messages and on to their annotations and tool
 * calls; reading mirrors it with one decoder for each encoder. The readers share checked accessors
 * that throw MissingMember, and the decode() that takes parsed JSON turns this, like the JSON
 * library's own exceptions, into an error text. No state is kept between calls. A new stored
 * member has to go into encoder, decoder and comparison alike, or it gets lost or its changes go
 * unnoticed.
 */
#include "assistant/ChatModelCodec.h"

#include "assistant/ChatModel.h"
#include "platform/core/StrictJson.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace quillmar {

namespace {

using json = nlohmann::json;

// Thrown inside this file only, when a record does not hold what it must.
struct MissingMember {
    // Ends up as the reason in the error text: a record without "vendor" gives "The file is not a
    // chat record (vendor)." A list element that is no object is reported under the key of its
    // list.
    std::string key;
};

std::string utf8(const QString& text) {
    return text.toStdString();
}

QString text(const json& value) {
    return QString::fromStdString(value.get<std::string>());
}

// Returns a reference into object, valid only as long as that document lives. An absent key and
// one of another type, null included, both throw; so does a value that is no object, since find()
// then yields end().
const json& member(const json& object, const char* key, json::value_t type) {
    const auto found = object.find(key);
    // The parser stores 12 as number_unsigned and -1 as number_integer, so comparing type() alone
    // would refuse a startIndex of 12. is_number_integer() takes both and still refuses 12.0,
    // which is a float.
    const bool integerWanted = type == json::value_t::number_integer;
    if (found == object.end() ||
        (integerWanted ? !found->is_number_integer() : found->type() != type)) {
        throw MissingMember{key};
    }
    return *found;
}

QString requiredString(const json& object, const char* key) {
    return text(member(object, key, json::value_t::string));
}

bool requiredBool(const json& object, const char* key) {
    return member(object, key, json::value_t::boolean).get<bool>();
}

// Absent or null reads as none; any other type fails.
const json* optionalMember(const json& object, const char* key, json::value_t type) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    // Compares the exact type, without the allowance that member() makes for integers: asked for
    // number_integer, this would refuse a parsed 12. The callers here ask for strings, booleans,
    // arrays and objects.
    if (found->type() != type) {
        throw MissingMember{key};
    }
    return &*found;
}

std::optional<QString> optionalString(const json& object, const char* key) {
    const json* value = optionalMember(object, key, json::value_t::string);
    // An empty string in the record stays a set, empty text; only an absent or null member becomes
    // nullopt.
    return value ? std::optional(text(*value)) : std::nullopt;
}

// Qt and nlohmann values have no direct conversion, so the object is written as compact text and
// parsed again.
json toJson(const QJsonObject& object) {
    return json::parse(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString());
}

json toJson(const QJsonArray& array) {
    return json::parse(QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString());
}

// dump() throws a json::exception on a string that is not valid UTF-8, so this belongs under the
// try block of decode().
QJsonDocument toQt(const json& value) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(value.dump()));
}

// The Responses function-call item: "type", "call_id", "name" and "arguments"
// are required texts.
QJsonObject readFunctionCallItem(const json& item) {
    for (const char* key : {"type", "call_id", "name", "arguments"}) {
        member(item, key, json::value_t::string);
    }
    // The whole item is kept, with any keys beyond the four checked ones, because sendResponses()
    // later rebuilds the call from it.
    return toQt(item).object();
}

// Reasoning items need "type", "id" and a "summary" list of objects.
QJsonArray readReasoningItems(const json& items) {
    for (const json& item : items) {
        if (!item.is_object()) {
            throw MissingMember{"reasoningItems"};
        }
        member(item, "type", json::value_t::string);
        member(item, "id", json::value_t::string);
        // An empty summary passes, as the loop then has nothing to check; an absent one still
        // throws in member().
        for (const json& part : member(item, "summary", json::value_t::array)) {
            if (!part.is_object()) {
                throw MissingMember{"summary"};
            }
            member(part, "text", json::value_t::string);
        }
    }
    return toQt(items).array();
}

json encodeToolCall(const MCPMessageModel& call) {
    json object{{"id", utf8(call.id)},
                {"name", utf8(call.name)},
                {"arguments", utf8(call.arguments)},
                {"content", utf8(call.content)},
                {"called", call.called}};
    if (call.assistantContent) {
        object["assistantContent"] = utf8(*call.assistantContent);
    }
    if (call.reasoningContent) {
        object["reasoningContent"] = utf8(*call.reasoningContent);
    }
    if (call.item) {
        object["item"] = toJson(*call.item);
    }
    if (call.reasoningItems) {
        object["reasoningItems"] = toJson(*call.reasoningItems);
    }
    return object;
}

MCPMessagePointer decodeToolCall(const json& object) {
    if (!object.is_object()) {
        throw MissingMember{"toolHistory"};
    }
    auto call = std::make_shared<MCPMessageModel>();
    call->id = requiredString(object, "id");
    call->name = requiredString(object, "name");
    call->arguments = requiredString(object, "arguments");
    call->content = requiredString(object, "content");
    call->called = requiredBool(object, "called");
    call->assistantContent = optionalString(object, "assistantContent");
    call->reasoningContent = optionalString(object, "reasoningContent");
    if (const json* item = optionalMember(object, "item", json::value_t::object)) {
        call->item = readFunctionCallItem(*item);
    }
    if (const json* items = optionalMember(object, "reasoningItems", json::value_t::array)) {
        call->reasoningItems = readReasoningItems(*items);
    }
    return call;
}

json encodeAnnotation(const AnnotationModel& annotation) {
    return {{"type", utf8(annotation.type)},
            {"url", utf8(annotation.url)},
            {"title", utf8(annotation.title)},
            {"startIndex", annotation.startIndex},
            {"endIndex", annotation.endIndex}};
}

AnnotationModel decodeAnnotation(const json& object) {
    if (!object.is_object()) {
        throw MissingMember{"annotations"};
    }
    return {requiredString(object, "type"), requiredString(object, "url"),
            requiredString(object, "title"),
            member(object, "startIndex", json::value_t::number_integer).get<qint64>(),
            member(object, "endIndex", json::value_t::number_integer).get<qint64>()};
}

json encodeMessage(const MessageModel& message) {
    json object{{"role", utf8(message.role)},
                {"content", utf8(message.content)},
                {"prompt", utf8(message.prompt)},
                {"completed", message.completed}};
    if (message.kind) {
        object["kind"] = utf8(*message.kind);
    }
    if (message.attachmentSeal) {
        object["attachmentSeal"] = utf8(*message.attachmentSeal);
    }
    if (message.error) {
        object["error"] = *message.error;
    }
    // A list that is set but empty is written as [] and comes back set, while an unset one leaves
    // no key and comes back unset. sameStoredMessage() tells the two apart, so they must not be
    // merged here.
    if (message.annotations) {
        json list = json::array();
        for (const AnnotationModel& annotation : *message.annotations) {
            list.push_back(encodeAnnotation(annotation));
        }
        object["annotations"] = std::move(list);
    }
    if (message.toolHistory) {
        json list = json::array();
        for (const MCPMessagePointer& call : *message.toolHistory) {
            list.push_back(encodeToolCall(*call));
        }
        object["toolHistory"] = std::move(list);
    }
    // Spelled with an underscore here, while a tool call uses "reasoningContent". decodeMessage()
    // expects exactly this key; under another one the text would vanish on reading without an
    // error, since an absent optional member reads as none.
    if (message.reasoningContent) {
        object["reasoning_content"] = utf8(*message.reasoningContent);
    }
    return object;
}

// Covers the members that encodeMessage() writes. Others that a reply uses while it streams, such
// as loading, status and tools, are left out, because a change to them leaves the record as it
// was.
bool sameStoredMessage(const MessageModel& first, const MessageModel& second) {
    // The lists hold shared pointers, so a plain == would compare addresses, and two chats read
    // from the same bytes would differ. This compares the calls themselves; ranges::equal also
    // gives false when the lengths differ.
    const auto sameCalls = [](const std::optional<QList<MCPMessagePointer>>& one,
                              const std::optional<QList<MCPMessagePointer>>& other) {
        return one.has_value() == other.has_value() &&
               (!one || std::ranges::equal(*one, *other, [](const auto& call, const auto& twin) {
                   return *call == *twin;
               }));
    };
    return first.role == second.role && first.content == second.content &&
           first.kind == second.kind && first.attachmentSeal == second.attachmentSeal &&
           first.prompt == second.prompt && first.completed == second.completed &&
           first.error == second.error && first.annotations == second.annotations &&
           sameCalls(first.toolHistory, second.toolHistory) &&
           first.reasoningContent == second.reasoningContent;
}

MessagePointer decodeMessage(const json& object) {
    if (!object.is_object()) {
        throw MissingMember{"messages"};
    }
    auto message = std::make_shared<MessageModel>();
    message->role = requiredString(object, "role");
    message->content = requiredString(object, "content");
    message->kind = optionalString(object, "kind");
    message->attachmentSeal = optionalString(object, "attachmentSeal");
    message->prompt = requiredString(object, "prompt");
    message->completed = requiredBool(object, "completed");
    if (const json* error = optionalMember(object, "error", json::value_t::boolean)) {
        message->error = error->get<bool>();
    }
    if (const json* list = optionalMember(object, "annotations", json::value_t::array)) {
        message->annotations = QList<AnnotationModel>{};
        for (const json& annotation : *list) {
            message->annotations->append(decodeAnnotation(annotation));
        }
    }
    if (const json* list = optionalMember(object, "toolHistory", json::value_t::array)) {
        message->toolHistory = QList<MCPMessagePointer>{};
        for (const json& call : *list) {
            message->toolHistory->append(decodeToolCall(call));
        }
    }
    message->reasoningContent = optionalString(object, "reasoning_content");
    return message;
}

QString notAChatRecord(const QString& detail) {
    //: Error description when a chat file does not hold a chat record; %1 is the reason
    return QCoreApplication::translate("ChatModelCodec", "The file is not a chat record (%1).")
        .arg(detail);
}

} // namespace

std::shared_ptr<ChatDocument> ChatModelCodec::makeEmptyChat() const {
    return ChatModel::make();
}

std::expected<std::shared_ptr<ChatDocument>, QString>
ChatModelCodec::decodeChat(QByteArrayView bytes) const {
    return decode(bytes);
}

json ChatModelCodec::encode(const ChatModel& chat) {
    json object{{"createdAt", utf8(chat.createdAt)},
                {"vendor", utf8(chat.vendor)},
                {"model", utf8(chat.model)}};
    if (chat.searchMode) {
        object["searchMode"] = utf8(*chat.searchMode);
    }
    if (chat.codexReasoningEffort) {
        object["codexReasoningEffort"] = utf8(*chat.codexReasoningEffort);
    }
    if (chat.codexServiceTier) {
        object["codexServiceTier"] = utf8(*chat.codexServiceTier);
    }
    json list = json::array();
    for (const MessagePointer& message : chat.messages) {
        list.push_back(encodeMessage(*message));
    }
    object["messages"] = std::move(list);
    return object;
}

// With 3 messages in earlier and 5 in later, three equal pairs give 2, and a difference in the
// second pair gives nullopt. Equal records give 0, which is a result too, so callers must tell 0
// from none.
std::optional<qsizetype> ChatModelCodec::messagesAppendedTo(const ChatModel& earlier,
                                                            const ChatModel& later) {
    const qsizetype kept = earlier.messages.size();
    const bool sameMembers = earlier.createdAt == later.createdAt &&
                             earlier.vendor == later.vendor && earlier.model == later.model &&
                             earlier.searchMode == later.searchMode &&
                             earlier.codexReasoningEffort == later.codexReasoningEffort &&
                             earlier.codexServiceTier == later.codexServiceTier;
    // The length has to be checked before the loop, which indexes later up to kept - 1 and would
    // run past the end of a shorter list.
    if (!sameMembers || later.messages.size() < kept) {
        return std::nullopt;
    }
    for (qsizetype index = 0; index < kept; ++index) {
        if (!sameStoredMessage(*earlier.messages[index], *later.messages[index])) {
            return std::nullopt;
        }
    }
    return later.messages.size() - kept;
}

bool ChatModelCodec::sameRecord(const ChatModel& first, const ChatModel& second) {
    // An empty optional never equals 0, so any differing member gives false. Comparing the sizes
    // first spares the walk through the messages when one chat is merely longer.
    return first.messages.size() == second.messages.size() &&
           messagesAppendedTo(first, second) == 0;
}

std::expected<std::shared_ptr<ChatModel>, QString> ChatModelCodec::decode(QByteArrayView bytes) {
    // Bytes that do not parse and JSON of the wrong shape fail with the same sentence; only the
    // reason in brackets differs.
    const auto record = parseJsonStrictly(bytes, "messages");
    if (!record) {
        return std::unexpected(notAChatRecord(record.error().description));
    }
    return decode(*record);
}

std::expected<std::shared_ptr<ChatModel>, QString> ChatModelCodec::decode(const json& record) {
    if (!record.is_object()) {
        return std::unexpected(notAChatRecord(QStringLiteral("not an object")));
    }
    // The helpers throw from any depth, and the half-filled chat is then released with its
    // pointer, so the caller gets a complete chat or a text. MissingMember does not derive from
    // std::exception: a helper called outside this block would slip past handlers for that type.
    // Only the first fault met in reading order is reported.
    try {
        auto chat = ChatModel::make();
        chat->createdAt = requiredString(record, "createdAt");
        chat->vendor = requiredString(record, "vendor");
        chat->model = requiredString(record, "model");
        chat->codexReasoningEffort = optionalString(record, "codexReasoningEffort");
        chat->codexServiceTier = optionalString(record, "codexServiceTier");
        for (const json& message : member(record, "messages", json::value_t::array)) {
            chat->messages.append(decodeMessage(message));
        }
        return chat;
    } catch (const MissingMember& missing) {
        return std::unexpected(notAChatRecord(QString::fromStdString(missing.key)));
    } catch (const json::exception& failure) {
        return std::unexpected(notAChatRecord(QString::fromUtf8(failure.what())));
    }
}

} // namespace quillmar
