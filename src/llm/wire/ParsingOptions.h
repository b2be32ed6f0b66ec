#pragma once

#include <QString>
#include <QtGlobal>
#include <any>
#include <map>

namespace quillmar::wire {

// Lenient-decoding options of a client configuration. Only bits 0 and 1 are
// read; the empty set makes every lenient member behave like a required one.
struct ParsingOptions {
    // A lenient member whose key is absent takes its default.
    static constexpr qint64 fillRequiredFieldIfKeyNotFound = 1;
    // A lenient member whose value is JSON null takes its default.
    static constexpr qint64 fillRequiredFieldIfValueNotFound = 2;

    qint64 rawValue = 0;

    bool contains(qint64 option) const { return (rawValue & option) != 0; }
    bool operator==(const ParsingOptions&) const = default;
};

// The context a decoder carries, keyed by name. Entries of any type may sit
// here; the decoder reads only what it knows.
using DecoderContext = std::map<QString, std::any>;

// The one key under which a context holds the `ParsingOptions`.
inline const QString& parsingOptionsKey() {
    static const QString key = QStringLiteral("parsingOptions");
    return key;
}

// The options a context holds: its "parsingOptions" entry when that is a
// `ParsingOptions`; a missing entry or one of any other type (a bare integer
// included) gives the empty set.
inline ParsingOptions parsingOptions(const DecoderContext& context) {
    const auto entry = context.find(parsingOptionsKey());
    if (entry == context.end())
        return {};
    const auto* options = std::any_cast<ParsingOptions>(&entry->second);
    return options ? *options : ParsingOptions{};
}

inline DecoderContext decoderContext(ParsingOptions options) {
    return {{parsingOptionsKey(), options}};
}

} // namespace quillmar::wire
