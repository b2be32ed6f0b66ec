#pragma once

#include "storage/TreeItem.h"

#include <QAbstractItemModel>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

namespace quillmar {

class SectionModel;

// The rows of the source outline outside search mode: the Pinned section
// (when it has entries), the Unmanaged Files section (when it has entries),
// then every source; below them the shared tree items, which the outline
// keeps and compares by object. Folders list their children lazily: an
// unlisted folder shows a disclosure triangle and is listed, with its
// expanded subfolders, when the view fetches its rows. A kanban package is a
// leaf. Sections cannot be selected.
class SpaceOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // Whether the row is loading ("FileLoadingChanged"), as a bool.
    static constexpr int loadingRole = Qt::UserRole + 1;

    enum class NodeKind { section, folder, file };

    explicit SpaceOutlineModel(QObject* parent = nullptr);
    ~SpaceOutlineModel() override;

    // Rebuilds every row from the given sections (in top-level order) and
    // the items each section shows.
    struct SectionContents {
        std::shared_ptr<SectionModel> section;
        QList<TreeItem> items;
    };
    void resetSections(const QList<SectionContents>& sections);
    // Replaces the children of one top-level section in place; nothing when
    // the section has no row.
    void setSectionItems(const QString& sectionID, const QList<TreeItem>& items);

    QModelIndex sectionIndex(const QString& sectionID) const;
    // Every row's index below parent, depth first, as far as rows exist.
    QList<QModelIndex> allIndexes() const;

    NodeKind kind(const QModelIndex& index) const;
    std::shared_ptr<SectionModel> section(const QModelIndex& index) const;
    // The folder or file of the row; valueless for a section.
    TreeItem item(const QModelIndex& index) const;
    std::shared_ptr<FolderModel> folder(const QModelIndex& index) const;
    std::shared_ptr<FileModel> file(const QModelIndex& index) const;
    // The first section met walking up from the row (the row itself included).
    std::shared_ptr<SectionModel> enclosingSection(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Node;
    Node* node(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node) const;
    static std::unique_ptr<Node> makeNode(const TreeItem& item, Node* parent);
    void collect(const QModelIndex& parent, QList<QModelIndex>& indexes) const;

    std::vector<std::unique_ptr<Node>> sections_;
};

} // namespace quillmar
