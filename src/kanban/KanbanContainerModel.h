#pragma once

#include "kanban/KanbanCardModel.h"

#include <QList>
#include <QString>

namespace quillmar {

// One column of a board (the user interface calls it a board): its
// identifier (also its folder name), its title and its cards top to bottom.
struct KanbanContainerModel {
    QString id;
    QString name;
    QList<KanbanCardModel> cards;

    friend bool operator==(const KanbanContainerModel& a, const KanbanContainerModel& b);
};

} // namespace quillmar
