#pragma once

#include "KanbanTestSupport.h"
#include "kanban/KanbanBoardModel.h"
#include "kanban/views/KanbanViewController.h"

#include <QUrl>
#include <QWidget>
#include <memory>

namespace quillmar {
class KanbanBoardView;
class KanbanCardView;
} // namespace quillmar

namespace quillmar::test {

// A board view controller in a shown window over a package the test writes,
// with immediate animations and a short card save delay.
class KanbanViewsTest : public KanbanStoreTest {
protected:
    KanbanViewsTest();
    ~KanbanViewsTest() override;

    // Writes a package "<name>.kanban" holding the board.
    QUrl writeBoard(const QString& name, const KanbanBoardModel& board);
    // Opens the package in the controller as the centre pane does and waits
    // for its columns.
    KanbanViewController& openBoard(const QUrl& package, QSize windowSize = {1000, 600});
    KanbanBoardView& column(qsizetype index) const;
    KanbanCardView& card(qsizetype column, qsizetype index) const;
    // The board as stored on disk now.
    KanbanBoardModel boardOnDisk() const;

    QWidget window_;
    std::unique_ptr<KanbanViewController> controller_;
    QUrl package_;
    QStringList alerts_;
};

// A column of cards with the given bodies; identifiers "<id>-<n>".
KanbanContainerModel makeColumn(const QString& id, const QStringList& bodies);

} // namespace quillmar::test
