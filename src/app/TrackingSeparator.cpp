/*
 * Sizes a toolbar widget so that its right edge meets the splitter's first divider. Divider drags,
 * events of the left pane or splitter, and moves of the separator itself all lead to track(),
 * which computes the width afresh.
 */
#include "app/TrackingSeparator.h"

#include <QEvent>
#include <QPainter>
#include <QSplitter>

namespace quillmar {

namespace {

// The width while the divider is left of the separator or the pane hidden.
constexpr int restingWidth = 9;

} // namespace

TrackingSeparator::TrackingSeparator(QSplitter& splitView, QWidget* parent)
    : QWidget(parent)
    , splitView_(&splitView) {
    setObjectName(QStringLiteral("sidebarSeparator"));
    setFixedWidth(restingWidth);
    connect(&splitView, &QSplitter::splitterMoved, this, &TrackingSeparator::track);
    splitView.installEventFilter(this);
    if (QWidget* left = splitView.widget(0)) {
        left->installEventFilter(this);
    }
}

void TrackingSeparator::track() {
    int width = restingWidth;
    QWidget* left = splitView_ ? splitView_->widget(0) : nullptr;
    // mapTo() needs an ancestor of the pane, so both widgets must share a window.
    if (left && left->isVisible() && left->width() > 0 && window() == left->window()) {
        const int dividerX = left->mapTo(window(), QPoint(left->width(), 0)).x();
        // With the divider at 240 and the separator starting at 100, the width is 141, putting its
        // last pixel column at 240. A start at 300 would give -59, so restingWidth applies.
        width = std::max(restingWidth, dividerX - mapTo(window(), QPoint(0, 0)).x() + 1);
    }
    if (width != this->width()) {
        setFixedWidth(width);
    }
}

bool TrackingSeparator::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        track();
        break;
    default:
        break;
    }
    // The events are only observed; false lets them reach their widget.
    return false;
}

void TrackingSeparator::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    track();
}

void TrackingSeparator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.15);
    painter.fillRect(QRect(width() - 1, 0, 1, height()), line);
}

} // namespace quillmar
