#pragma once

#include "markdown/MDToken.h"

#include <QString>
#include <QStringList>
#include <ostream>

namespace quillmar::test {

// A token written as text, for tables of expected tokens:
//   kind:"text of range"{"text of contentRange"}[param|param]
// The content part is left out when it equals the range, the params part
// when there are none. Locations are checked apart where they matter.
QString describe(const QString& text, const MDToken& token);
// Every token of a whole text, described.
QStringList describeTokens(const QString& text);
// The tokens of a whole text, as the scanning loop returns them.
QList<MDToken> tokenize(const QString& text);

// One named row of a tokenizer table: a text and its described tokens.
struct TokenCase {
    const char* name;
    QString text;
    QStringList expected;
};
// Rows print by name in test failures.
inline void PrintTo(const TokenCase& row, std::ostream* stream) {
    *stream << row.name;
}

} // namespace quillmar::test

namespace quillmar {
// Ranges print as (location, length) in test failures.
void PrintTo(const Range& range, std::ostream* stream);
} // namespace quillmar
