/*
 * Compares two columns by identifier, title and cards, where the cards' order counts too.
 */
#include "kanban/KanbanContainerModel.h"

#include "kanban/KanbanText.h"

namespace quillmar {

bool operator==(const KanbanContainerModel& a, const KanbanContainerModel& b) {
    return kanbanTextsEqual(a.id, b.id) && kanbanTextsEqual(a.name, b.name) && a.cards == b.cards;
}

} // namespace quillmar
