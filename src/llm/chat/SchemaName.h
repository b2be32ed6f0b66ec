#pragma once

#include <QString>

namespace quillmar {

// The name a derived structured-output schema is sent under: spaces become
// "_", every character other than ASCII letters, digits, "_" and "-" is
// removed, an empty result becomes "sample", and at most 64 characters are
// kept (the vendor's limits). When the result differs from `name`, one notice
// line says so on standard output, each time the name is cleaned.
QString sanitizedSchemaName(const QString& name);

} // namespace quillmar
