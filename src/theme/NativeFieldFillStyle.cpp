/*
 * Overrides the panel drawing of line edits: it asks NativeFieldFill for a colour, paints a
 * rounded fill and an optional stroke when it gets one, and leaves all other drawing to Fusion.
 */
#include "theme/NativeFieldFillStyle.h"

#include "theme/NativeFieldFill.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOptionFrame>

namespace quillmar {
namespace {

// Corner radius of the field's fill; the stroke runs just inside it.
constexpr qreal fillRadius = 5.0;
constexpr qreal strokeWidth = 0.5;

} // namespace

NativeFieldFillStyle::NativeFieldFillStyle()
    : QProxyStyle(QStyleFactory::create("Fusion")) {}

void NativeFieldFillStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                         QPainter* painter, const QWidget* widget) const {
    // The cast gives null for an option of another type, so the element and the frame are both
    // checked before the fill is requested.
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    const auto fill = frame != nullptr && element == PE_PanelLineEdit
                          ? NativeFieldFill::fillColor(*frame)
                          : std::nullopt;
    if (!fill) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = option->rect;
    QPainterPath fillPath;
    fillPath.addRoundedRect(bounds, fillRadius, fillRadius);
    painter->fillPath(fillPath, *fill);
    if (frame->lineWidth > 0) {
        // At least one device pixel wide, so the stroke stays visible on
        // screens of scale 1.
        const qreal width = std::max(strokeWidth, 1.0 / painter->device()->devicePixelRatioF());
        // A pen is centred on its path, so half its width is taken off each side and off the
        // radius: at scale 1 the width is 1, the inset 0.5 and the radius 4.5, which lines up the
        // stroke's outer edge with the fill.
        const qreal inset = width / 2;
        painter->setPen(QPen(NativeFieldFill::strokeColor(), width));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), fillRadius - inset,
                                 fillRadius - inset);
    }
    painter->restore();
}

} // namespace quillmar
