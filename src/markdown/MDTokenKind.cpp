/*
 * Maps token kinds to their text names and back through one table indexed by the enumerator's
 * numeric value.
 */
#include "markdown/MDTokenKind.h"

#include <array>

namespace quillmar {

namespace {
using namespace Qt::StringLiterals;

// The order must follow MDTokenKind exactly; a swapped pair would silently exchange two names in
// both directions.
constexpr std::array<QLatin1StringView, 21> rawValues{
    "h"_L1,
    "link"_L1,
    "file"_L1,
    "image"_L1,
    "autoLink"_L1,
    "referenceDefinition"_L1,
    "footnote"_L1,
    "html"_L1,
    "subscriptText"_L1,
    "superscriptText"_L1,
    "table"_L1,
    "blockquote"_L1,
    "list"_L1,
    "boldItalic"_L1,
    "bold"_L1,
    "italic"_L1,
    "strikeThrough"_L1,
    "separator"_L1,
    "codeInline"_L1,
    "codeBlock"_L1,
    "checkbox"_L1,
};
} // namespace

QLatin1StringView rawValue(MDTokenKind kind) {
    return rawValues[static_cast<std::size_t>(kind)];
}

// The match is exact and case-sensitive, so "Bold" finds nothing.
std::optional<MDTokenKind> mdTokenKindFromRawValue(QStringView raw) {
    for (std::size_t index = 0; index < rawValues.size(); ++index) {
        if (raw == rawValues[index]) {
            return static_cast<MDTokenKind>(index);
        }
    }
    return std::nullopt;
}

} // namespace quillmar
