#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

// The command line and environment entries a user types for an agent or an
// MCP server, read without a shell: nothing is expanded, nothing is executed.
namespace quillmar::AgentCommandLine {

// Splits at blanks, tabs and line feeds outside quotes. Single and double
// quotes group (the other kind and blanks included) and are dropped; quoted
// and unquoted pieces that touch form one token; a quoted empty string is an
// empty token; a quote never closed keeps what it collected. There is no
// escape character: a backslash is ordinary, as are carriage returns.
// Characters are user-perceived characters, so a quote carrying a combining
// mark is not a quote.
QStringList splitCommandLine(QStringView commandLine);

// One KEY=value entry per line (any line terminator). Lines are trimmed;
// empty lines, lines beginning with "#", lines without "=" and entries with
// an empty key are skipped. The key is trimmed, the value kept as written
// after the first "=" (quotes, blanks and "$HOME" stay). A later key wins.
QMap<QString, QString> parseEnvironment(QStringView text);

} // namespace quillmar::AgentCommandLine
