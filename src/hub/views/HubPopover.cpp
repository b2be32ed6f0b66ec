/*
 * Lays a content widget it does not own into a fixed-size child frame of the anchor's window and
 * places that frame against an anchor rectangle. Showing installs the frame as an application-wide
 * event filter and dismissing removes it, so outside presses, Escape and a hidden window or anchor
 * are watched for while it is open. Those events lead to dismiss(), where shown_ keeps closed() to
 * one emission per showing.
 */
#include "hub/views/HubPopover.h"

#include "theme/ThemeService.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillmar {

namespace {

constexpr int margin = 8;
constexpr qreal cornerRadius = 10;

} // namespace

HubPopover::HubPopover(QWidget* content, QSize contentSize, QWidget* anchor)
    : QFrame(anchor->window())
    , content_(content)
    , anchor_(anchor) {
    setObjectName(QStringLiteral("hubPopover"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    setFixedSize(contentSize);
    hide();
}

HubPopover::~HubPopover() {
    // Destruction does not go through dismiss(), so the filter is removed here too and closed() is
    // not emitted.
    qApp->removeEventFilter(this);
    // The content belongs to its controller, which outlives this frame.
    if (content_)
        content_->setParent(nullptr);
}

void HubPopover::showRelativeTo(const QRect& anchorRect) {
    QWidget* window = parentWidget();
    if (!window || !anchor_)
        return;
    const QRect target(anchor_->mapTo(window, anchorRect.topLeft()), anchorRect.size());
    const QRect area = window->rect().adjusted(margin, margin, -margin, -margin);
    int y = target.bottom() + 1;
    // In a window 600 high, area runs from 8 to 591. A popover 200 high under a target spanning
    // 500 to 519 would end at 720, so it moves above, to 300.
    if (y + height() > area.bottom() && target.top() - height() >= area.top())
        y = target.top() - height();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow; a popover too tall for the area starts at its top.
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() - height()));
    int x = target.center().x() - width() / 2;
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() - width()));
    move(x, y);
    raise();
    show();
    shown_ = true;
    // Qt keeps one entry per filter object, so showing twice still needs a single removal.
    qApp->installEventFilter(this);
}

void HubPopover::dismiss() {
    if (!shown_)
        return;
    // Cleared before hide() and closed(), so a nested dismiss() returns early and a slot may show
    // the popover again.
    shown_ = false;
    qApp->removeEventFilter(this);
    hide();
    emit closed();
}

bool HubPopover::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The position is tested as well, so a press within the frame's rectangle that is
        // delivered to another widget does not close it.
        if (widget && widget != this && !isAncestorOf(widget) &&
            !rect().contains(
                mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition()).toPoint()))
            dismiss();
        break;
    }
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            dismiss();
            // Escape is consumed, so the focused widget does not act on it as well.
            return true;
        }
        break;
    case QEvent::Hide:
    case QEvent::Close:
        if (watched == parentWidget() || watched == anchor_)
            dismiss();
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void HubPopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the 1-wide border on whole pixels inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    const ThemeService& theme = ThemeService::shared();
    painter.fillPath(shape, theme.color(ThemeColorKey::commonBackground));
    painter.setPen(QPen(theme.color(ThemeColorKey::controlBorderColor), 1));
    painter.drawPath(shape);
}

} // namespace quillmar
