#pragma once

#include <QElapsedTimer>
#include <QPointF>

namespace quillmar {

// Counts the clicks of a multiple click in a text view. A press within the
// system's double-click interval of the last one, and within twice the drag
// distance of it, adds a click, up to three (a paragraph); any other press
// starts again at one, or at two when Qt already reports it as a double click.
class ClickCounter {
public:
    // Takes a press at point (in one fixed coordinate space) and returns the
    // click count it makes.
    int press(QPointF point, bool reportedAsDoubleClick);

    int count() const { return count_; }
    QPointF lastPoint() const { return lastPoint_; }

private:
    int count_ = 0;
    QElapsedTimer last_;
    QPointF lastPoint_;
};

} // namespace quillmar
