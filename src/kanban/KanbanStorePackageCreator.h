#pragma once

#include "kanban/KanbanBoardStore.h"
#include "storage/KanbanPackageCreator.h"

namespace quillmar {

// Makes the note library's new boards with the board store, so that a new
// package has the store's own layout. Installed at start-up with
// InstalledService<KanbanPackageCreator>::install().
class KanbanStorePackageCreator : public KanbanPackageCreator {
public:
    explicit KanbanStorePackageCreator(KanbanBoardStore store = KanbanBoardStore());

    std::expected<void, QString> createPackage(const QUrl& url) const override;

private:
    KanbanBoardStore store_;
};

} // namespace quillmar
