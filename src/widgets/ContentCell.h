#pragma once

#include <QStyledItemDelegate>

namespace quillmar {

// How a table widget's cells draw their text: the theme's text colour in the
// interface font at 13 points, inset 3 points at the sides, vertically
// centred one point above the exact centre, cut with an ellipsis when it
// does not fit. The table view paints the backgrounds, so a selected cell
// shows the theme's selection colour rather than the system's.
class ContentCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ContentCell(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace quillmar
