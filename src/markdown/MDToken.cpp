#include "markdown/MDToken.h"

namespace quillmar {

MDToken MDToken::shifted(qsizetype delta) const {
    if (delta == 0) {
        return *this;
    }
    MDToken moved = *this;
    moved.range_ = range_.shifted(delta);
    moved.contentRange_ = contentRange_.shifted(delta);
    if (table_.isEmpty()) {
        return moved;
    }
    for (MDTableRow& row : moved.table_) {
        for (MDTableCell& cell : row) {
            cell.range = cell.range.shifted(delta);
        }
    }
    return moved;
}

MDToken MDToken::detached() const {
    MDToken copy = *this;
    copy.params_ = params_.detached();
    return copy;
}

} // namespace quillmar
