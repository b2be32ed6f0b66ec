/*
 * Tests the name before asking the disk, so a folder without the extension costs no file access,
 * and a root is ruled out first.
 */
#include "sidebar/outline/OutlineItemKind.h"

#include "storage/DirectoryListing.h"
#include "storage/FolderModel.h"

#include <QFileInfo>

namespace quillmar {

bool isKanbanPackage(const FolderModel& folder) {
    if (folder.isRoot()) {
        return false;
    }
    const QFileInfo info(folder.url().toLocalFile());
    return hasKanbanExtension(info.fileName()) && info.isDir();
}

} // namespace quillmar
