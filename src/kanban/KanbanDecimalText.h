#pragma once

#include <QString>
#include <optional>

namespace quillmar {

// Sizes carried by the drag payloads: the shortest text that reads back as
// the same number, whole numbers with ".0" (280 is "280.0"), so that a size
// never looks like an integer field.
QString kanbanDecimalText(double value);
// The whole text as a number in the C locale; none for anything else
// (leading white space, trailing characters, an empty text).
std::optional<double> kanbanDecimalValue(const QString& text);

} // namespace quillmar
