#pragma once

#include <QString>

namespace quillmar::test {

// A deterministic note of at least the given length made of every block kind
// the outline tracks: headings of several levels, paragraphs with inline
// constructs, lists, fenced code (some long), tables, multi-line HTML comments
// and reference definitions used by links elsewhere.
QString generatedNote(qsizetype length, quint32 seed);

} // namespace quillmar::test
