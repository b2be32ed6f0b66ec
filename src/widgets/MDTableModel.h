#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

namespace quillmar {

class MDTableViewController;

// The table widget's columns (identifier, title, header tool tip) and the
// bridge through which its table view reads the body rows of the widget's
// controller. reload() stands for reloading the table's data.
class MDTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString identifier;
        QString title;
        QString headerToolTip;
    };

    explicit MDTableModel(const MDTableViewController& controller, QObject* parent = nullptr);

    const QList<Column>& columns() const { return columns_; }
    void removeAllColumns();
    void addColumn(Column column);
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const MDTableViewController& controller_;
    QList<Column> columns_;
};

} // namespace quillmar
