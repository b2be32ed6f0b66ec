/*
 * Hands package creation to its own copy of a board store and reduces a store error to its
 * description text.
 */
#include "kanban/KanbanStorePackageCreator.h"

namespace quillmar {

KanbanStorePackageCreator::KanbanStorePackageCreator(KanbanBoardStore store)
    : store_(std::move(store)) {}

std::expected<void, QString> KanbanStorePackageCreator::createPackage(const QUrl& url) const {
    if (auto created = store_.createPackage(url); !created) {
        return std::unexpected(created.error().description());
    }
    return {};
}

} // namespace quillmar
