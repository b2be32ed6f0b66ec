#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace quillmar {

// Offsets (UTF-16 units) at which user-perceived characters (extended grapheme
// clusters, so CRLF is one) start, followed by the text's length. An empty text
// gives {0}. Computed in one pass, so walkers index this array instead of
// searching for each boundary again.
std::vector<qsizetype> graphemeClusterBoundaries(QStringView text);

} // namespace quillmar
