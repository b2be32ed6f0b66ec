#pragma once

#include "llm/wire/Wire.h"

#include <QString>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostream>

// Readable QString values in failure messages of this program.
inline void PrintTo(const QString& text, std::ostream* stream) {
    *stream << '"' << text.toStdString() << '"';
}

namespace quillmar::test {

using OrderedJson = nlohmann::ordered_json;

// The JSON a value writes, parsed with its member order kept, so that
// comparing with an expected document checks members, values and order.
template <class T> OrderedJson bodyOf(const T& value) {
    const auto bytes = wire::encode(value);
    if (!bytes) {
        ADD_FAILURE() << "encoding failed: " << bytes.error().debugDescription.toStdString();
        return {};
    }
    return OrderedJson::parse(bytes->toStdString());
}

inline OrderedJson json(const char* text) {
    return OrderedJson::parse(text);
}

} // namespace quillmar::test
