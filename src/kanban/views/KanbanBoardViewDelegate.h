#pragma once

#include "kanban/KanbanCardDragPayload.h"
#include "kanban/KanbanCardModel.h"

#include <QString>

namespace quillmar {

class KanbanBoardView;

// What a column reports to the board controller. Each call names the column
// view; the controller finds the column by its identifier.
class KanbanBoardViewDelegate {
public:
    virtual ~KanbanBoardViewDelegate() = default;
    virtual void deleteContainer(KanbanBoardView* column) = 0;
    virtual void addCard(KanbanBoardView* column) = 0;
    virtual void renameContainer(KanbanBoardView* column, const QString& name) = 0;
    virtual void updateCard(const KanbanCardModel& card, KanbanBoardView* column) = 0;
    virtual void moveCard(const KanbanCardDragPayload& payload, KanbanBoardView* column,
                          qsizetype index) = 0;
    virtual void deleteCard(const QString& cardID, KanbanBoardView* column) = 0;
};

} // namespace quillmar
