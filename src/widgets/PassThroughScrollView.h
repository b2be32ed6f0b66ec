#pragma once

#include <QScrollArea>

namespace quillmar {

// The scroll view round a table widget's table. It keeps the wheel only
// where it can use it: sideways over a table wider than the view, and up or
// down over a taller one until its edge is reached. Every other wheel event
// goes on to the view behind it (the note's text view), so the note scrolls
// under the pointer over a table that fits. Half a point or less of room
// counts as none.
class PassThroughScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit PassThroughScrollView(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace quillmar
