#pragma once

#include "storage/TreeItem.h"

#include <QHash>
#include <QStyledItemDelegate>

namespace quillmar {

class RequestNodeCellViewDelegate;

// Draws the outline's rows: the icon (or, for a file that is loading, a
// spinning indicator in its place) and the title in the row's font and
// colour, the selected-text colour on a selection in a focused outline.
// Every row is the interface base font size plus 15 points high.
//
// A folder or file row edited by the view shows an inline rename field with
// its plain name; every end of editing hands the typed text to the rename
// delegate, or to nobody once that is gone. Escape puts the row's name back
// first, so it renames nothing.
//
// In search mode it also draws the summary row, the match rows with their
// highlighted previews, and a result's folder path and match-count badge.
class SpaceOutlineRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SpaceOutlineRowDelegate(QObject* parent = nullptr);

    // The height of every row: 28 at the default base size of 13.
    static int rowHeight();

    // The indicator's rotation step, advanced by the outline while a file
    // is loading.
    void setSpinnerPhase(int phase) { spinnerPhase_ = phase; }

    // Held weakly: the owner clears it before it goes away.
    void setRenameDelegate(RequestNodeCellViewDelegate* delegate) { renameDelegate_ = delegate; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QRect textRect(const QRect& row);

    int spinnerPhase_ = 0;
    RequestNodeCellViewDelegate* renameDelegate_ = nullptr;
    // The model of each open rename field, kept from when editing began.
    mutable QHash<const QWidget*, TreeItem> renamedItems_;
};

} // namespace quillmar
