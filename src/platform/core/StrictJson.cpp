#include "platform/core/StrictJson.h"

#include "platform/core/Dispatch.h"

#include <QCoreApplication>
#include <QJsonParseError>
#include <atomic>
#include <optional>
#include <vector>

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

// Where the elements of an array member of the top-level object lie: the
// bytes between its brackets, split at the commas between its elements.
struct ArrayMember {
    qsizetype open = -1;
    qsizetype close = -1;
    std::vector<QByteArrayView> elements;
};

// Refuses NUL bytes and nesting past the cap before any parser sees the
// bytes. Brackets inside strings are skipped; on text that is not JSON the
// count may be off, but the parser refuses such text anyway. With a member
// name, also finds that array member of the top-level object (written with
// its name in quotes as given, and only once), without which it stays unset.
std::optional<JsonReadError> screen(QByteArrayView utf8, QByteArrayView quotedMember = {},
                                    ArrayMember* found = nullptr) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    qsizetype stringStart = -1;
    bool memberNamed = false;
    int namings = 0;
    ArrayMember array;
    qsizetype elementStart = -1;
    for (qsizetype at = 0; at < utf8.size(); ++at) {
        const char byte = utf8[at];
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
            stringStart = at;
            memberNamed = false;
            break;
        case ':':
            // The string just closed was a member's name.
            if (found && depth == 1 && stringStart >= 0 &&
                utf8.sliced(stringStart, at - stringStart).trimmed() == quotedMember) {
                memberNamed = true;
                ++namings;
            }
            break;
        case ',':
            if (elementStart >= 0 && depth == 2) {
                array.elements.push_back(utf8.sliced(elementStart, at - elementStart));
                elementStart = at + 1;
            }
            break;
        case '[':
        case '{':
            if (++depth > maximumJsonDepth) {
                return tooDeepJson();
            }
            if (memberNamed && depth == 2 && byte == '[') {
                array.open = at;
                elementStart = at + 1;
            }
            memberNamed = false;
            break;
        case ']':
        case '}':
            if (elementStart >= 0 && depth == 2) {
                const QByteArrayView last = utf8.sliced(elementStart, at - elementStart);
                if (!array.elements.empty() || !last.trimmed().isEmpty()) {
                    array.elements.push_back(last);
                }
                array.close = at;
                elementStart = -1;
            }
            --depth;
            memberNamed = false;
            break;
        default:
            if (!QChar::isSpace(uchar(byte))) {
                memberNamed = false;
            }
            break;
        }
    }
    if (found && namings == 1 && array.close > array.open) {
        *found = std::move(array);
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

// Below this many bytes an array is parsed in one piece: threads would cost
// more than they save.
constexpr qsizetype parallelArrayBytes = 256 * 1024;

// Parses each element on its own, spread over the background pool; none
// when an element does not parse as it would within the array.
std::optional<nlohmann::json> parseElementsInParallel(const std::vector<QByteArrayView>& elements) {
    std::vector<nlohmann::json> values(elements.size());
    std::atomic<bool> failed = false;
    dispatch::concurrentPerform(elements.size(), [&](std::size_t index) {
        if (failed) {
            return;
        }
        // The parser skips a byte-order mark at the start of its input; within
        // the array it is no valid JSON.
        if (elements[index].startsWith("\xEF\xBB\xBF")) {
            failed = true;
            return;
        }
        values[index] = nlohmann::json::parse(elements[index].begin(), elements[index].end(),
                                              nullptr, /*allow_exceptions=*/false);
        if (values[index].is_discarded()) {
            failed = true;
        }
    });
    if (failed) {
        return std::nullopt;
    }
    nlohmann::json array = nlohmann::json::array();
    array.get_ref<nlohmann::json::array_t&>() = std::move(values);
    return array;
}

} // namespace

std::expected<nlohmann::json, JsonReadError> parseJsonStrictly(QByteArrayView utf8,
                                                               std::string_view longArrayMember) {
    const QByteArray quoted =
        '"' + QByteArray(longArrayMember.data(), qsizetype(longArrayMember.size())) + '"';
    ArrayMember array;
    if (auto refused = screen(utf8, quoted, &array)) {
        return std::unexpected(std::move(*refused));
    }
    // Anything unusual (no such member, a short one, bytes that do not parse)
    // is read in one piece, which also says why it is refused.
    if (array.close - array.open < parallelArrayBytes) {
        return parseJsonStrictly(utf8);
    }
    QByteArray rest = utf8.first(array.open + 1).toByteArray();
    rest += utf8.sliced(array.close);
    // The member may also be named in escapes ("m\u0065ssages"), which the
    // screen cannot see; the parser keeps the last of several, so the array
    // found is the value only when the name occurs once.
    const std::string member(longArrayMember);
    int namings = 0;
    const auto countNamings = [&](int depth, nlohmann::json::parse_event_t event,
                                  nlohmann::json& parsed) {
        if (depth == 1 && event == nlohmann::json::parse_event_t::key && parsed == member) {
            ++namings;
        }
        return true;
    };
    nlohmann::json object =
        nlohmann::json::parse(rest.begin(), rest.end(), countNamings, /*allow_exceptions=*/false);
    if (!object.is_object() || namings != 1 ||
        object.value(member, nlohmann::json()) != nlohmann::json::array()) {
        return parseJsonStrictly(utf8);
    }
    auto elements = parseElementsInParallel(array.elements);
    if (!elements) {
        return parseJsonStrictly(utf8);
    }
    object[member] = std::move(*elements);
    return object;
}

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
