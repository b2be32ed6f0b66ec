#pragma once

// The second half of a fixture round trip, beside what the shared runner
// checks: a value that decoded and encoded decodes again from its own output,
// equal to the first value and with the same hash. A case whose written form
// is not meant to read back says "decodesBack": false in its "expect".

#include "llm/wire/Wire.h"
#include "llm/wire/WireValue.h"
#include "llm/wire/harness/FixtureCase.h"

#include <QStringList>

namespace quillmar::wire::test {

inline QStringList checkDecodesBackEqual(const FixtureTypes& types, const FixtureCase& fixture) {
    const auto& json = fixture.json;
    const FixtureTypes::Entry* type = types.find(QString::fromStdString(json.value("type", "")));
    if (!type || !json.contains("input") || !json.contains("expect") ||
        json["expect"].contains("error") || !json["expect"].value("decodesBack", true))
        return {};
    const Codec& codec = type->codec();
    const auto first = type->make();
    if (decodeInto(codec, json["input"], {}, first.get()))
        return {}; // the shared runner reports it
    Json encoded;
    if (encodeInto(codec, first.get(), encoded))
        return {};
    const auto second = type->make();
    if (const auto error = decodeInto(codec, encoded, {}, second.get()))
        return {QStringLiteral("its own output does not decode: %1").arg(error->debugText())};
    if (!codec.equal(first.get(), second.get()))
        return {QStringLiteral("its own output decodes to a different value")};
    if (hashValue(codec, first.get(), 0) != hashValue(codec, second.get(), 0))
        return {QStringLiteral("its own output decodes to a value with another hash")};
    return {};
}

} // namespace quillmar::wire::test
