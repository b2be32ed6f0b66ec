#pragma once

#include "ApplicationFixture.h"
#include "kanban/KanbanBoardModel.h"

#include <QUrl>

namespace quillmar {
class KanbanBoardView;
class KanbanViewController;
} // namespace quillmar

namespace quillmar::test {

// The running application with a board package in the notes folder, opened
// from the left sidebar as a person does.
class KanbanBoardWindowTest : public ApplicationFixture {
protected:
    // Writes "<name>.kanban" into the notes folder; columns "A", "B", ...
    // hold cards "<column>-<n>" with the given bodies.
    QUrl writeBoard(const QString& name, const QList<QStringList>& columns);
    // Launches, shows the window and opens the package from the sidebar;
    // the board's controller once its columns are shown.
    KanbanViewController* openFromSidebar(const QUrl& package);
    KanbanBoardView* column(qsizetype index) const;
    // The board as stored on disk.
    KanbanBoardModel boardOnDisk() const;

    QUrl package_;
    KanbanViewController* board_ = nullptr;
};

QStringList cardIDs(const KanbanContainerModel& column);

// Writes the package "<name>.kanban" into the folder; columns "A", "B", ...
// hold cards "<column>-<n>" with the given bodies.
QUrl writeBoardPackage(const QString& folder, const QString& name,
                       const QList<QStringList>& columns);
// The board as stored in the package on disk; empty when it cannot be read.
KanbanBoardModel boardOnDisk(const QUrl& package);

} // namespace quillmar::test
