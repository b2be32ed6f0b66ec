/*
 * Walks a widget tree, either to collect the views under a point or to switch the controls below a
 * view. The search uses an explicit stack and the switch uses recursion; both leave out child
 * widgets that are windows of their own.
 */
#include "canvas/ViewTree.h"

#include "canvas/CanvasGrid.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace quillmar {

std::vector<QWidget*> viewsContaining(QPointF point, QWidget* root) {
    const QPointF inRoot(point.x(), root->height() - point.y());
    std::vector<QWidget*> stack{root};
    std::vector<QWidget*> result;
    while (!stack.empty()) {
        QWidget* view = stack.back();
        stack.pop_back();
        const QPointF local = view == root ? inRoot : view->mapFrom(root, inRoot);
        const QPointF unflipped(local.x(), view->height() - local.y());
        if (rectContains(QRectF(0, 0, view->width(), view->height()), unflipped)) {
            result.push_back(view);
        }
        // Children are visited even when their parent does not hold the point. The last child,
        // which Qt stacks on top, is pushed last and so popped first.
        for (QObject* child : view->children()) {
            auto* widget = dynamic_cast<QWidget*>(child);
            if (widget != nullptr && !widget->isWindow()) {
                stack.push_back(widget);
            }
        }
    }
    return result;
}

namespace {

bool isControl(const QWidget* widget) {
    return dynamic_cast<const QAbstractButton*>(widget) || dynamic_cast<const QLabel*>(widget) ||
           dynamic_cast<const QLineEdit*>(widget) || dynamic_cast<const QComboBox*>(widget) ||
           dynamic_cast<const QAbstractSlider*>(widget) ||
           dynamic_cast<const QAbstractSpinBox*>(widget);
}

} // namespace

void setControlsEnabled(bool enabled, QWidget* view) {
    for (QObject* child : view->children()) {
        auto* widget = dynamic_cast<QWidget*>(child);
        if (widget == nullptr || widget->isWindow()) {
            continue;
        }
        if (isControl(widget)) {
            widget->setEnabled(enabled);
        }
        // The walk also goes below a control, so controls nested in it are switched too.
        setControlsEnabled(enabled, widget);
        widget->update();
    }
}

} // namespace quillmar
