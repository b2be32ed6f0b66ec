/*
 * Reads members out of loosely typed JSON without failing. The readers build on member(), which
 * returns null both for a missing key and for a value that is not an object, so callers need a
 * single check. Pointers and references point into the JSON passed in and must not outlive it,
 * while text and integers are returned as copies.
 */
#include "agents/AgentJSON.h"

#include <cmath>
#include <limits>

namespace quillmar::agentjson {

const JSONValue* member(const JSONValue& object, QStringView key) {
    const JSONValue::Object* members = object.objectValue();
    if (!members) {
        return nullptr;
    }
    const auto found = members->find(key.toString());
    return found == members->end() ? nullptr : &found->second;
}

std::optional<QString> string(const JSONValue& object, QStringView key) {
    const JSONValue* value = member(object, key);
    const QString* text = value ? value->stringValue() : nullptr;
    return text ? std::optional(*text) : std::nullopt;
}

const JSONValue::Object& object(const JSONValue& object, QStringView key) {
    // Static, so the reference returned for a missing member stays valid after the call.
    static const JSONValue::Object empty;
    const JSONValue* value = member(object, key);
    const JSONValue::Object* members = value ? value->objectValue() : nullptr;
    return members ? *members : empty;
}

const JSONValue::Array* objectList(const JSONValue& object, QStringView key) {
    const JSONValue* value = member(object, key);
    return value ? objectList(*value) : nullptr;
}

const JSONValue::Array* objectList(const JSONValue& value) {
    const JSONValue::Array* elements = value.arrayValue();
    if (!elements) {
        return nullptr;
    }
    // One element of another kind rejects the whole list. An empty list passes and is returned,
    // not null.
    for (const JSONValue& element : *elements) {
        if (!element.objectValue()) {
            return nullptr;
        }
    }
    return elements;
}

std::optional<qint64> integer(const JSONValue& value) {
    // Asked first because a double holds whole numbers exactly only up to 2^53.
    if (const auto whole = value.intValue()) {
        return whole;
    }
    if (const auto number = value.doubleValue()) {
        // 2^63 is the first double past the range; the fraction is dropped.
        constexpr double limit = 9223372036854775808.0;
        // Checked before the cast, since converting a double outside the range is undefined
        // behaviour. A value of -3.9 gives -3.
        if (std::isfinite(*number) && *number > -limit && *number < limit) {
            return static_cast<qint64>(std::trunc(*number));
        }
        return std::nullopt;
    }
    if (const QString* text = value.stringValue()) {
        // Takes off one sign at most, so "+-5" fails the digit check, as does " 5", whose blank
        // toLongLong would skip.
        const QStringView digits = text->startsWith(u'+') || text->startsWith(u'-')
                                       ? QStringView(*text).sliced(1)
                                       : QStringView(*text);
        if (digits.isEmpty()) {
            return std::nullopt;
        }
        for (const QChar character : digits) {
            if (character < u'0' || character > u'9') {
                return std::nullopt;
            }
        }
        bool ok = false;
        // toLongLong accepts the leading "+" and refuses values out of range.
        const qint64 parsed = text->toLongLong(&ok, 10);
        return ok ? std::optional(parsed) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<qint64> integer(const JSONValue& object, QStringView key) {
    const JSONValue* value = member(object, key);
    return value ? integer(*value) : std::nullopt;
}

JSONValue makeObject(std::initializer_list<std::pair<const QString, JSONValue>> members) {
    return JSONValue(JSONValue::Object(members));
}

} // namespace quillmar::agentjson
