#pragma once

#include "storage/TreeItem.h"

namespace quillmar {

class FolderModel;

// A folder below a source's root whose name has the extension "kanban" and
// which exists as a directory: shown as one row without children.
bool isKanbanPackage(const FolderModel& folder);

} // namespace quillmar
