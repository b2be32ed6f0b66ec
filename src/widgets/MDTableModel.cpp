/*
 * Presents the controller's rows to Qt's item views. Only the columns are stored here; rows are
 * read live through a reference, so the controller must outlive the model's use, and reload() has
 * to be called after the rows change.
 */
#include "widgets/MDTableModel.h"

#include "widgets/MDTableViewController.h"

namespace quillmar {

MDTableModel::MDTableModel(const MDTableViewController& controller, QObject* parent)
    : QAbstractTableModel(parent)
    , controller_(controller) {}

void MDTableModel::removeAllColumns() {
    beginResetModel();
    columns_.clear();
    endResetModel();
}

void MDTableModel::addColumn(Column column) {
    const int index = int(columns_.size());
    // First and last are the same because one column is appended: with 3 columns present, both are
    // 3.
    beginInsertColumns({}, index, index);
    columns_.append(std::move(column));
    endInsertColumns();
}

void MDTableModel::reload() {
    beginResetModel();
    endResetModel();
}

// A valid parent is a cell, and cells in a table have no children.
int MDTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(controller_.rows().size());
}

int MDTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant MDTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const auto& rows = controller_.rows();
    // A row may have fewer cells than there are columns; the missing ones read as empty.
    if (index.row() >= rows.size() || index.column() >= columns_.size() ||
        index.column() >= rows[index.row()].size())
        return {};
    return rows[index.row()][index.column()].content;
}

QVariant MDTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return {};
    if (role == Qt::DisplayRole)
        return columns_[section].title;
    if (role == Qt::ToolTipRole && !columns_[section].headerToolTip.isEmpty())
        return columns_[section].headerToolTip;
    return {};
}

} // namespace quillmar
