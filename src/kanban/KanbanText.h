#pragma once

#include <QString>

namespace quillmar {

// Text equality of every kanban string (identifiers, names, bodies):
// canonically equivalent Unicode texts are equal, so a precomposed "é" equals
// "e" followed by a combining acute.
bool kanbanTextsEqual(const QString& a, const QString& b);

// The form under which canonically equivalent texts coincide, for sets and
// look-ups.
QString kanbanTextKey(const QString& text);

// The text without white space and line breaks at either end.
QString kanbanTrimmed(const QString& text);

} // namespace quillmar
