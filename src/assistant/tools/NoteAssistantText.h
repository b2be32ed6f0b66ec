#pragma once

#include <QString>

namespace quillmar {

// The number of user-perceived characters (grapheme clusters) in text.
qsizetype characterCount(const QString& text);
// The text on one line for a preview: every "\n" made a blank, trimmed of
// white space and line breaks, cut to its first maxCharacters user-perceived
// characters.
QString oneLinePreview(const QString& text, qsizetype maxCharacters);

} // namespace quillmar
