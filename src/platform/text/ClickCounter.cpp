/*
 * Counts quick presses close together. Each press becomes the reference for the next, so time and
 * distance are measured between neighbours, and a fourth press stays at three.
 */
#include "platform/text/ClickCounter.h"

#include <QApplication>
#include <algorithm>

namespace quillmar {

int ClickCounter::press(QPointF point, bool reportedAsDoubleClick) {
    const bool repeated =
        last_.isValid() && last_.elapsed() < QApplication::doubleClickInterval() &&
        (point - lastPoint_).manhattanLength() < 2 * QApplication::startDragDistance();
    count_ = repeated ? std::min(count_ + 1, 3) : (reportedAsDoubleClick ? 2 : 1);
    last_.start();
    lastPoint_ = point;
    return count_;
}

} // namespace quillmar
