#pragma once

#include "kanban/KanbanContainerModel.h"

#include <QList>

namespace quillmar {

// A board in memory: its columns left to right. It holds no paths; where
// each column and card lives follows from the identifiers.
struct KanbanBoardModel {
    QList<KanbanContainerModel> containers;

    friend bool operator==(const KanbanBoardModel&, const KanbanBoardModel&) = default;
};

} // namespace quillmar
