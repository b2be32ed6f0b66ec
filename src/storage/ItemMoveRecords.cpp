/*
 * Passes one move or removal of an item on to the stores that key their data by its path. Each
 * store is called in turn and no result is checked, so the calls here cannot stop or undo the
 * change on disk.
 */
#include "storage/ItemMoveRecords.h"

#include "storage/ApplicationStateStore.h"
#include "storage/AssistantHistoryMover.h"
#include "storage/ChatFileQueue.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/OpenChatRegistry.h"
#include "storage/SectionSettingsStore.h"
#include "storage/Settings.h"
#include "storage/SourceService.h"

namespace quillmar {

void carryRecordsOfMovedItem(QUrl from, QUrl to, bool isDirectory) {
    Settings::updateRecentItem(from, to);
    SectionSettingsStore::moveItem(from, to, SourceService::shared().rootUrls());
    OpenChatRegistry::relocateOpenChats(from, to);
    ChatFileQueue::relocate(from, to);
    FileModel::moveLoadingMarks(from, to);
    // Without an installed mover the remaining records are still carried.
    if (const auto history = InstalledService<AssistantHistoryMover>::get()) {
        history->moveHistory(from, to);
    }
    if (isDirectory) {
        FolderModel::moveExpansionState(from, to);
    } else {
        ApplicationStateStore::moveFileStates(from, to);
    }
}

void dropRecordsOfRemovedItem(const QUrl& url, bool isDirectory) {
    if (isDirectory) {
        FolderModel::persistExpansionState();
    }
    // Done for folders too, since files below may have states of their own.
    ApplicationStateStore::removeFileStates(url);
    SectionSettingsStore::removeItem(url, SourceService::shared().rootUrls());
}

} // namespace quillmar
