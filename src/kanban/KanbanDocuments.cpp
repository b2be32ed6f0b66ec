/*
 * Turns the three board documents into JSON text and back. Encoding collects the fields that have
 * a value in an nlohmann::json object and hands it to dump(); decoding goes through parseObject()
 * and then reads the fields by key with readString() and readStringList(). Those two fail only on
 * a wrong type, and the decoders differ in what they make of that: the whole document is refused,
 * the field counts as missing, or a card is marked as not fully decoded.
 */
#include "kanban/KanbanDocuments.h"

#include "platform/core/StrictJson.h"

#include <nlohmann/json.hpp>

namespace quillmar {

namespace {

using nlohmann::json;

// Two-space indentation, the platform JSON writer's pretty form; readers do
// not depend on the white space.
constexpr int prettyIndent = 2;

std::string utf8(const QString& text) {
    return text.toStdString();
}

// Starting from json::array() makes an empty list come out as [], which reads back as an empty
// list; a default json value would be written as null and read back as missing.
json stringArray(const QStringList& list) {
    json array = json::array();
    for (const QString& item : list) {
        array.push_back(utf8(item));
    }
    return array;
}

// The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
// throw.
QByteArray dump(const json& object) {
    // nlohmann::json keeps object keys sorted, which gives "body" before
    // "colorName" and "cardOrder" before "name".
    const std::string text = object.dump(prettyIndent, ' ', false, json::error_handler_t::replace);
    return QByteArray::fromStdString(text);
}

// Text that parses but holds another top-level value, such as [] or null, is refused too, so the
// decoders can look up keys without a further check.
std::optional<json> parseObject(QByteArrayView bytes) {
    auto value = parseJsonStrictly(bytes);
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    return std::move(*value);
}

// A field's value: absent or null gives an empty optional, the wrong type
// gives false.
bool readString(const json& object, const char* key, std::optional<QString>& out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return true;
    }
    if (!it->is_string()) {
        return false;
    }
    out = QString::fromStdString(it->get<std::string>());
    return true;
}

bool readStringList(const json& object, const char* key, std::optional<QStringList>& out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return true;
    }
    if (!it->is_array()) {
        return false;
    }
    // Collected apart and moved to out only when every item is a string: ["a", 1] returns false
    // and leaves out as it was.
    QStringList list;
    for (const json& item : *it) {
        if (!item.is_string()) {
            return false;
        }
        list.append(QString::fromStdString(item.get<std::string>()));
    }
    out = std::move(list);
    return true;
}

} // namespace

QByteArray encodeKanbanDocument(const KanbanMainDocument& document) {
    json object = json::object();
    if (document.boardOrder) {
        object["boardOrder"] = stringArray(*document.boardOrder);
    }
    return dump(object);
}

QByteArray encodeKanbanDocument(const KanbanBoardDocument& document) {
    json object = json::object();
    if (document.name) {
        object["name"] = utf8(*document.name);
    }
    if (document.cardOrder) {
        object["cardOrder"] = stringArray(*document.cardOrder);
    }
    return dump(object);
}

// fullyDecoded is not written, and a colour that did not decode is left out of the text, so a
// caller that must keep it has to look at the flag before writing the card back.
QByteArray encodeKanbanDocument(const KanbanCardDocument& document) {
    json object = json::object();
    if (document.body) {
        object["body"] = utf8(*document.body);
    }
    if (document.colorName) {
        object["colorName"] = kanbancolor::rawValue(*document.colorName).toString().toStdString();
    }
    return dump(object);
}

std::optional<KanbanMainDocument> decodeKanbanMainDocument(QByteArrayView bytes) {
    const auto object = parseObject(bytes);
    KanbanMainDocument document;
    if (!object || !readStringList(*object, "boardOrder", document.boardOrder)) {
        return std::nullopt;
    }
    return document;
}

std::optional<KanbanBoardDocument> decodeKanbanBoardDocument(QByteArrayView bytes) {
    const auto object = parseObject(bytes);
    KanbanBoardDocument document;
    if (!object || !readString(*object, "name", document.name) ||
        !readStringList(*object, "cardOrder", document.cardOrder)) {
        return std::nullopt;
    }
    return document;
}

std::optional<KanbanBoardDocument> decodeKanbanBoardDocumentFields(QByteArrayView bytes) {
    const auto object = parseObject(bytes);
    if (!object) {
        return std::nullopt;
    }
    // A field that fails to read leaves its value missing.
    KanbanBoardDocument document;
    readString(*object, "name", document.name);
    readStringList(*object, "cardOrder", document.cardOrder);
    return document;
}

std::optional<KanbanCardDocument> decodeKanbanCardDocument(QByteArrayView bytes) {
    const auto object = parseObject(bytes);
    if (!object) {
        return std::nullopt;
    }
    KanbanCardDocument document;
    if (!readString(*object, "body", document.body)) {
        document.fullyDecoded = false;
    }
    std::optional<QString> colorName;
    if (!readString(*object, "colorName", colorName)) {
        document.fullyDecoded = false;
    } else if (colorName) {
        document.colorName = kanbancolor::fromRawValue(*colorName);
        // A string that names no known colour leaves the colour empty and the flag false, with the
        // body still read. The conjunction keeps a false already set by the body.
        document.fullyDecoded = document.fullyDecoded && document.colorName.has_value();
    }
    return document;
}

} // namespace quillmar
