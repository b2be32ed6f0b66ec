#pragma once

#include <QScrollArea>

namespace quillmar {

// The vertical scroll view of a column's cards. A mostly sideways wheel
// event goes to the nearest enclosing view that can scroll sideways (the
// board strip), so that a horizontal swipe over a column scrolls the board.
class KanbanCardListScrollView : public QScrollArea {
    Q_OBJECT

public:
    explicit KanbanCardListScrollView(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace quillmar
