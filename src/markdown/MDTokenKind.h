#pragma once

#include <QHashFunctions>
#include <QLatin1StringView>
#include <QStringView>
#include <optional>

namespace quillmar {

// The markdown constructs the tokenizer reports. The raw value of a kind is its
// name exactly as written here; conversion, equality and hashing go by it.
enum class MDTokenKind : quint8 {
    h,
    link,
    file,
    image,
    autoLink,
    referenceDefinition,
    footnote,
    html,
    subscriptText,
    superscriptText,
    table,
    blockquote,
    list,
    boldItalic,
    bold,
    italic,
    strikeThrough,
    separator,
    codeInline,
    codeBlock,
    checkbox,
};

QLatin1StringView rawValue(MDTokenKind kind);
// The kind named exactly (case-sensitively) by raw, or none.
std::optional<MDTokenKind> mdTokenKindFromRawValue(QStringView raw);

inline size_t qHash(MDTokenKind kind, size_t seed = 0) noexcept {
    return qHash(rawValue(kind), seed);
}

} // namespace quillmar
