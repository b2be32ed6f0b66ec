#pragma once

#include "agents/JSONValue.h"

#include <QString>
#include <QStringView>
#include <optional>

// Lenient readers for the JSON that agents send: every accessor answers "not
// there" for a missing member or one of another kind, never fails.
namespace quillmar::agentjson {

const JSONValue* member(const JSONValue& object, QStringView key);
// The member when it is text.
std::optional<QString> string(const JSONValue& object, QStringView key);
// The member when it is an object; an empty object otherwise.
const JSONValue::Object& object(const JSONValue& object, QStringView key);
// The value, or the member, when it is a list whose elements are all objects.
const JSONValue::Array* objectList(const JSONValue& value);
const JSONValue::Array* objectList(const JSONValue& object, QStringView key);

// An integer, a finite number in the 64-bit range without its fraction, or
// text that holds a decimal integer (an optional sign, then digits).
std::optional<qint64> integer(const JSONValue& value);
// integer() of a member.
std::optional<qint64> integer(const JSONValue& object, QStringView key);

// Builds an object from members.
JSONValue makeObject(std::initializer_list<std::pair<const QString, JSONValue>> members);

} // namespace quillmar::agentjson
