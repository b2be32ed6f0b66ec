/*
 * Paints a quick-open row from the model's roles, with the geometry worked out by
 * OpenAnythingLayout. The fonts and row height come from setFonts(), which has to run before
 * painting for the rows to show the chosen fonts. Colours are resolved on each paint, so a repaint
 * is enough after a theme change.
 */
#include "app/shell/OpenAnythingCell.h"

#include "app/shell/OpenAnythingLayout.h"
#include "app/shell/OpenAnythingResultModel.h"
#include "app/shell/OpenAnythingRowView.h"
#include "theme/DynamicThemeColor.h"
#include "theme/ItemTypeIcons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace quillmar {

// The invalid index stands for no single row: the signal tells the view that size hints have
// changed, so it lays its rows out again with the new height.
void OpenAnythingCell::setFonts(const QFont& title, const QFont& location, qreal rowHeight) {
    titleFont_ = title;
    locationFont_ = location;
    rowHeight_ = rowHeight;
    emit sizeHintChanged(QModelIndex());
}

void OpenAnythingCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const QRectF bounds(option.rect);
    OpenAnythingRowView::drawSelection(*painter, bounds,
                                       option.state.testFlag(QStyle::State_Selected));

    const QString location = index.data(OpenAnythingResultModel::LocationRole).toString();
    // The layout knows only the size of the row, so its frames start at (0, 0) and each is shifted
    // by the row's origin before drawing. Whether there is a location decides the layout, so it is
    // read first.
    const auto frames =
        OpenAnythingLayout::cell(bounds.size(), titleFont_, locationFont_, !location.isEmpty());
    const QPointF origin = bounds.topLeft();

    const QString type = index.data(OpenAnythingResultModel::TypeRole).toString();
    if (const auto icon = itemtype::itemTypeIcon(type)) {
        // The square image fills its square box.
        const QRectF box = frames.icon.translated(origin);
        // The pixmap is made for the device's pixel ratio to stay sharp on dense screens.
        const int side = static_cast<int>(box.width());
        painter->drawPixmap(box.topLeft(),
                            itemtype::tintedPixmap(icon->image, QSize(side, side),
                                                   itemtype::itemTypeColor(type),
                                                   painter->device()->devicePixelRatioF()));
    }

    painter->save();
    const QRectF title = frames.title.translated(origin);
    painter->setFont(titleFont_);
    painter->setPen(resolvedColor(DynamicThemeColor::themeText));
    painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetricsF(titleFont_)
                          .elidedText(index.data().toString(), Qt::ElideMiddle, title.width()));
    if (!location.isEmpty()) {
        const QRectF line = frames.location.translated(origin);
        painter->setFont(locationFont_);
        painter->setPen(resolvedColor(DynamicThemeColor::themeSecondaryText));
        painter->drawText(
            line, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(locationFont_).elidedText(location, Qt::ElideLeft, line.width()));
    }
    painter->restore();
}

// Rounds up so that text is not clipped: a height of 57.2 gives rows of 58.
QSize OpenAnythingCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), static_cast<int>(std::ceil(rowHeight_)));
}

} // namespace quillmar
