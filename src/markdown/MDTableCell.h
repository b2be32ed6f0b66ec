#pragma once

#include "platform/core/Range.h"

#include <QList>
#include <QString>

namespace quillmar {

// One cell of a pipe table.
struct MDTableCell {
    // The cell text trimmed of whitespace and line breaks, with every escaped
    // pipe ("\|") replaced by a plain "|".
    QString content;
    // The untrimmed text between the cell's delimiting pipes (or a line edge),
    // pipes excluded, in document UTF-16 offsets.
    Range range;

    friend bool operator==(const MDTableCell&, const MDTableCell&) = default;
};

} // namespace quillmar

Q_DECLARE_TYPEINFO(quillmar::MDTableCell, Q_RELOCATABLE_TYPE);

namespace quillmar {

using MDTableRow = QList<MDTableCell>;

} // namespace quillmar
