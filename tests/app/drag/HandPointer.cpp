#include "HandPointer.h"

#include "support/TestSupport.h"

#include <QProcess>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>

namespace quillmar::test {

namespace {

// About 400 points a second, a calm hand's pace.
constexpr double stepLength = 6;
const QString stepPause = QStringLiteral("0.015");
// The pauses after the press and over the target.
const QString holdPause = QStringLiteral("0.3");
// Where the hand comes from: a little below the point it presses at.
constexpr QPoint approach(0, 30);

} // namespace

bool HandPointer::drag(const QWidget& from, QPoint fromPoint, const QWidget& to,
                       QPoint toPoint) const {
    const QPoint start = inWindow(from, fromPoint);
    const QPoint end = inWindow(to, toPoint);
    QStringList steps;
    travel(steps, start + approach, start);
    steps << QStringLiteral("mousedown") << QStringLiteral("1") << QStringLiteral("sleep")
          << holdPause;
    travel(steps, start, end);
    steps << QStringLiteral("sleep") << holdPause << QStringLiteral("mouseup")
          << QStringLiteral("1");
    return run(steps);
}

QPoint HandPointer::inWindow(const QWidget& widget, QPoint point) const {
    return widget.mapTo(&window_, point);
}

void HandPointer::travel(QStringList& steps, QPoint from, QPoint to) const {
    const QPoint way = to - from;
    const int count = std::max(1, int(std::ceil(std::hypot(way.x(), way.y()) / stepLength)));
    const QString window = QString::number(window_.winId());
    for (int step = 0; step <= count; ++step) {
        const QPoint at = from + way * step / count;
        steps << QStringLiteral("mousemove") << QStringLiteral("--window") << window
              << QString::number(at.x()) << QString::number(at.y()) << QStringLiteral("sleep")
              << stepPause;
    }
}

// Waits for xdotool while the application handles what it sends, the drag's
// own event loop among it.
bool HandPointer::run(const QStringList& arguments) const {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForStarted(hangGuardMs)) {
        ADD_FAILURE() << "xdotool did not start";
        return false;
    }
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; })) {
        ADD_FAILURE() << "xdotool did not finish";
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "xdotool failed: " << process.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

} // namespace quillmar::test
