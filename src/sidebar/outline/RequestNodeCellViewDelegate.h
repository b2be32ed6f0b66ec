#pragma once

#include "storage/TreeItem.h"

#include <QString>

namespace quillmar {

// Receives the name typed into a row's inline rename; the outline adopts it.
class RequestNodeCellViewDelegate {
public:
    virtual ~RequestNodeCellViewDelegate() = default;

    // The row's folder or file and the text typed, whenever editing ends.
    virtual void commitRename(const TreeItem& item, const QString& name) = 0;
};

} // namespace quillmar
