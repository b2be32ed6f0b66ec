/*
 * Builds a match row's key: a range at 120 with length 5 gives "120:5".
 */
#include "sidebar/outline/SidebarSearchItems.h"

namespace quillmar {

QString SidebarSearchMatchItem::selectionKey() const {
    if (match.range) {
        return QStringLiteral("%1:%2").arg(match.range->location).arg(match.range->length);
    }
    return QStringLiteral("#%1").arg(index);
}

} // namespace quillmar
