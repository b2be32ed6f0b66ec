/*
 * Holds one process-wide fill and stroke pair that apply() writes and the style reads back during
 * painting, with a deferred update() of the line edits to make new colours appear.
 */
#include "theme/NativeFieldFill.h"

#include "platform/core/Dispatch.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyleOptionFrame>

namespace quillmar {
namespace {

struct FillState {
    std::optional<QColor> fill;
    QColor stroke;
    bool refreshScheduled = false;
};

FillState& state() {
    static FillState fillState;
    return fillState;
}

} // namespace

void NativeFieldFill::apply(const QColor& fill, const QColor& stroke) {
    FillState& fillState = state();
    fillState.fill = fill;
    fillState.stroke = stroke;
    // The colours are stored before this check, so a refresh already pending paints with the
    // latest pair.
    if (fillState.refreshScheduled || QCoreApplication::instance() == nullptr) {
        return;
    }
    fillState.refreshScheduled = true;
    dispatch::runOnMainThread([] {
        // Cleared before repainting, so a later apply() can schedule again.
        state().refreshScheduled = false;
        refreshAllWindows();
    });
}

bool NativeFieldFill::isInstalled() {
    return state().fill.has_value();
}

std::optional<QColor> NativeFieldFill::fillColor(const QStyleOptionFrame& field) {
    const FillState& fillState = state();
    const bool framed = field.lineWidth > 0;
    // A field with line width 0 and a fully transparent base gets no fill, and the style then
    // draws it as usual.
    const bool drawsBackground = field.palette.base().color().alpha() > 0;
    if (!fillState.fill || !(framed || drawsBackground)) {
        return std::nullopt;
    }
    return fillState.fill;
}

QColor NativeFieldFill::strokeColor() {
    return state().stroke;
}

void NativeFieldFill::refreshAllWindows() {
    // Widgets exist only under a QApplication; a plain QCoreApplication has nothing to repaint.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    for (QWidget* widget : QApplication::allWidgets()) {
        if (qobject_cast<QLineEdit*>(widget) != nullptr) {
            widget->update();
        }
    }
}

} // namespace quillmar
