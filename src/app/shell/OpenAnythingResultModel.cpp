/*
 * Keeps the rows and their location lines in two parallel lists that share one index. setItems()
 * fills both inside a single model reset, and data() only reads them, so painting a row never
 * searches the sources.
 */
#include "app/shell/OpenAnythingResultModel.h"

#include "app/shell/OpenAnythingResults.h"
#include "storage/FileModel.h"

#include <QCoreApplication>

namespace quillmar {

void OpenAnythingResultModel::setItems(QList<OpenAnythingItem> items) {
    // Both lists must be complete before endResetModel(), because views read the model again from
    // then on.
    beginResetModel();
    items_ = std::move(items);
    // Computed once per row: the lookup walks the sources.
    locations_.clear();
    for (const auto& item : items_) {
        locations_.append(OpenAnythingResults::locationText(item));
    }
    endResetModel();
}

void OpenAnythingResultModel::reload() {
    // The stored location lines stay as they are; new ones need setItems().
    beginResetModel();
    endResetModel();
}

int OpenAnythingResultModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant OpenAnythingResultModel::data(const QModelIndex& index, int role) const {
    // A valid index has no negative row, so only the upper end is checked.
    if (!index.isValid() || index.row() >= items_.size()) {
        return {};
    }
    const OpenAnythingItem& item = items_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item.name;
    case LocationRole:
        return locations_.at(index.row());
    case TypeRole:
        return item.type;
    case Qt::AccessibleDescriptionRole:
        if (locations_.at(index.row()).isEmpty()) {
            return {};
        }
        //: Open Anything result
        return QCoreApplication::translate("quillmar::OpenAnythingController", "Folder path") +
               QStringLiteral(": ") + locations_.at(index.row());
    case Qt::ToolTipRole:
        if (const auto* file = std::get_if<std::shared_ptr<FileModel>>(&item.item)) {
            return OpenAnythingResults::abbreviatingWithTilde((*file)->url().toLocalFile());
        }
        return {};
    default:
        return {};
    }
}

} // namespace quillmar
