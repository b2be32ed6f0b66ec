#pragma once

#include <QFlags>

namespace quillmar {

// How texts compare and search, with the platform's raw values (stored and
// passed on as such, for example 129 for case- and diacritic-insensitive).
enum class StringCompareOption : unsigned {
    CaseInsensitive = 1, // full Unicode case folding (ß matches ss)
    Literal = 2,         // unit by unit: no canonical equivalence of composed and decomposed forms
    DiacriticInsensitive =
        128, // nonspacing marks ignored after canonical decomposition (é matches e)
};
Q_DECLARE_FLAGS(StringCompareOptions, StringCompareOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(StringCompareOptions)

} // namespace quillmar
