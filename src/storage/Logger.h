#pragma once

#include <QString>

namespace quillmar {

// Diagnostic lines on standard output. Each call writes exactly one whole line
// and flushes it, so lines of several threads never interleave and a crash
// loses nothing already logged.
//
// Callers must never pass an Authorization header, an API key, a token or a
// password inside a value: error descriptions handed to the logger leave
// credentials out.
class Logger {
public:
    // Writes "[ERROR] <function>:<line> <value>". function is the calling
    // function in the form name(label:label:), for example "save(_:to:)".
    static void error(const QString& value, const char* function, int line);
    // Writes "[CONSOLE] <value>".
    static void console(const QString& value);
};

} // namespace quillmar
