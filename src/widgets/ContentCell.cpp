/*
 * Draws a cell's text straight from the model, without the base delegate's painting. Font and
 * colour are looked up on each paint, so a changed setting or theme shows at the next repaint.
 */
#include "widgets/ContentCell.h"

#include "storage/Settings.h"
#include "theme/InterfaceFonts.h"
#include "theme/ThemeService.h"

#include <QFontMetrics>
#include <QPainter>

namespace quillmar {

ContentCell::ContentCell(QObject* parent)
    : QStyledItemDelegate(parent) {}

void ContentCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return;
    const QFont font = interfaceFont(Settings::interfaceFontOption(), 13, QFont::Normal);
    const QFontMetrics metrics(font);
    const QRect frame = option.rect;
    const int height = metrics.height();
    // For a frame 24 high and a font 16 high the text starts (24 - 16) / 2 - 1 = 3 below the top;
    // a frame no taller than the font is used whole, without insets.
    const QRect textFrame =
        height < frame.height()
            ? QRect(frame.x() + 3, frame.y() + (frame.height() - height) / 2 - 1, frame.width() - 6,
                    height)
            : frame;
    painter->save();
    painter->setFont(font);
    painter->setPen(ThemeService::shared().color(ThemeColorKey::textColor));
    painter->setClipRect(frame);
    // A model that gives no alignment yields 0 here, which becomes left below.
    const Qt::Alignment alignment =
        Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
    painter->drawText(textFrame, (alignment ? alignment : Qt::AlignLeft) | Qt::AlignTop,
                      metrics.elidedText(text, Qt::ElideRight, textFrame.width()));
    painter->restore();
}

} // namespace quillmar
