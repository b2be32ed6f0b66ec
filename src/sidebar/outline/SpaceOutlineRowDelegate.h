#pragma once

#include <QStyledItemDelegate>

namespace quillmar {

// Draws the outline's rows: the icon (or, for a file that is loading, a
// spinning indicator in its place) and the title in the row's font and
// colour, the selected-text colour on a selection in a focused outline.
// Every row is the interface base font size plus 15 points high.
class SpaceOutlineRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SpaceOutlineRowDelegate(QObject* parent = nullptr);

    // The height of every row: 28 at the default base size of 13.
    static int rowHeight();

    // The indicator's rotation step, advanced by the outline while a file
    // is loading.
    void setSpinnerPhase(int phase) { spinnerPhase_ = phase; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int spinnerPhase_ = 0;
};

} // namespace quillmar
