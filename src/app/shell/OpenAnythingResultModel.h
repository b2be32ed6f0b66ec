#pragma once

#include "app/shell/OpenAnythingItem.h"

#include <QAbstractListModel>
#include <QList>

namespace quillmar {

// The quick-open rows as a list model: the title as display text, the
// location line, the item's type and its path with "~" as tool tip.
class OpenAnythingResultModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        LocationRole = Qt::UserRole + 1, // QString, may be empty
        TypeRole,                        // QString: "md", "llm" or "kanban"
    };

    using QAbstractListModel::QAbstractListModel;

    const QList<OpenAnythingItem>& items() const { return items_; }
    // Replaces every row.
    void setItems(QList<OpenAnythingItem> items);
    // Shows the same rows again (their look may have changed).
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<OpenAnythingItem> items_;
    QList<QString> locations_;
};

} // namespace quillmar
