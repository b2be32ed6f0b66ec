/*
 * Paints a rounded bar whose opacity is driven by an endless pair of animations. ensure() works on
 * a pointer that the caller stores: it makes the view once, and hosts it again when it has lost
 * its parent. The view starts with an empty geometry, so it is not visible until it is given a
 * size.
 */
#include "editor/CollapsedHeaderInsertionCaretView.h"

#include "platform/text/TextView.h"
#include "theme/ThemeService.h"

#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

namespace quillmar {

namespace {

constexpr double CornerRadius = 0.5;

QPropertyAnimation* fade(QObject* target, double from, double to) {
    // The name must match the declared property, through which each animation step reaches
    // setOpacity() and its repaint.
    auto* animation = new QPropertyAnimation(target, "opacity");
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(CollapsedHeaderInsertionCaretView::BlinkPhaseMilliseconds);
    return animation;
}

} // namespace

CollapsedHeaderInsertionCaretView*
CollapsedHeaderInsertionCaretView::ensure(CollapsedHeaderInsertionCaretView*& stored,
                                          TextView& editor, const QColor& insertionPointColor) {
    // The colour counts only at creation; a stored view keeps its own until setColor() is called.
    if (!stored) {
        const QColor color = insertionPointColor.isValid()
                                 ? insertionPointColor
                                 : ThemeService::shared().color(ThemeColorKey::accentColor);
        stored = new CollapsedHeaderInsertionCaretView(color);
        editor.addSubview(stored, QRectF());
    } else if (!stored->parentWidget()) {
        editor.addSubview(stored, QRectF());
    }
    // Done at each call, so that widgets added to the editor since the last one do not cover the
    // caret.
    stored->raise();
    return stored;
}

CollapsedHeaderInsertionCaretView::CollapsedHeaderInsertionCaretView(const QColor& color,
                                                                     QWidget* parent)
    : QWidget(parent)
    , color_(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 0, 0);
    // Fades out and back in, without end.
    auto* group = new QSequentialAnimationGroup(this);
    // One round lasts two phases of 560 milliseconds, 1120 in all. Each fade starts at the opacity
    // where the other ends, so the loop has no jump.
    group->addAnimation(fade(this, 1, 0));
    group->addAnimation(fade(this, 0, 1));
    group->setLoopCount(-1);
    group->start();
    blink_ = group;
}

void CollapsedHeaderInsertionCaretView::setColor(const QColor& color) {
    color_ = color;
    update();
}

void CollapsedHeaderInsertionCaretView::setOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

void CollapsedHeaderInsertionCaretView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), CornerRadius, CornerRadius);
    painter.fillPath(path, color_);
}

} // namespace quillmar
