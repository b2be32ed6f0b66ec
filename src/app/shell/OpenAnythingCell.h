#pragma once

#include <QFont>
#include <QStyledItemDelegate>

namespace quillmar {

// Draws one quick-open row: the selection pill, the item-type icon in its
// tint, the title (14 points, cut in the middle) and, when there is one, the
// location line (11 points, cut at its head) under it, the pair centred.
class OpenAnythingCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The fonts of the title and the location, and the row height.
    void setFonts(const QFont& title, const QFont& location, qreal rowHeight);
    qreal rowHeight() const { return rowHeight_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QFont titleFont_;
    QFont locationFont_;
    qreal rowHeight_ = 58;
};

} // namespace quillmar
