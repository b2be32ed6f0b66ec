#include "sidebar/outline/SpaceOutlineModel.h"

#include "sidebar/outline/OutlineItemKind.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/ItemNames.h"
#include "storage/SectionModel.h"

namespace quillmar {

// One row. Children of a folder exist once the folder was fetched; children
// of a section are built with it.
struct SpaceOutlineModel::Node {
    Node* parent = nullptr;
    NodeKind kind = NodeKind::section;
    std::shared_ptr<SectionModel> section;
    TreeItem item;
    std::vector<std::unique_ptr<Node>> children;
    bool fetched = false;

    std::shared_ptr<FolderModel> folder() const {
        const auto* folder = std::get_if<std::shared_ptr<FolderModel>>(&item);
        return kind == NodeKind::folder && folder ? *folder : nullptr;
    }
    bool isLeafFolder() const {
        const auto model = folder();
        return model && isKanbanPackage(*model);
    }
    int row() const {
        const auto& siblings = parent->children;
        for (size_t i = 0; i < siblings.size(); ++i) {
            if (siblings[i].get() == this) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
};

SpaceOutlineModel::SpaceOutlineModel(QObject* parent)
    : QAbstractItemModel(parent) {}

SpaceOutlineModel::~SpaceOutlineModel() = default;

std::unique_ptr<SpaceOutlineModel::Node> SpaceOutlineModel::makeNode(const TreeItem& item,
                                                                     Node* parent) {
    auto node = std::make_unique<Node>();
    node->parent = parent;
    node->item = item;
    node->kind = std::holds_alternative<std::shared_ptr<FolderModel>>(item) ? NodeKind::folder
                                                                            : NodeKind::file;
    return node;
}

void SpaceOutlineModel::resetSections(const QList<SectionContents>& sections) {
    beginResetModel();
    sections_.clear();
    for (const SectionContents& contents : sections) {
        auto node = std::make_unique<Node>();
        node->section = contents.section;
        node->fetched = true;
        for (const TreeItem& item : contents.items) {
            node->children.push_back(makeNode(item, node.get()));
        }
        sections_.push_back(std::move(node));
    }
    endResetModel();
}

void SpaceOutlineModel::setSectionItems(const QString& sectionID, const QList<TreeItem>& items) {
    const QModelIndex parent = sectionIndex(sectionID);
    Node* section = node(parent);
    if (!section) {
        return;
    }
    if (!section->children.empty()) {
        beginRemoveRows(parent, 0, static_cast<int>(section->children.size()) - 1);
        section->children.clear();
        endRemoveRows();
    }
    if (!items.isEmpty()) {
        beginInsertRows(parent, 0, static_cast<int>(items.size()) - 1);
        for (const TreeItem& item : items) {
            section->children.push_back(makeNode(item, section));
        }
        endInsertRows();
    }
}

QModelIndex SpaceOutlineModel::sectionIndex(const QString& sectionID) const {
    for (size_t i = 0; i < sections_.size(); ++i) {
        if (sections_[i]->section->id() == sectionID) {
            return createIndex(static_cast<int>(i), 0, sections_[i].get());
        }
    }
    return {};
}

QList<QModelIndex> SpaceOutlineModel::allIndexes() const {
    QList<QModelIndex> indexes;
    collect({}, indexes);
    return indexes;
}

void SpaceOutlineModel::collect(const QModelIndex& parent, QList<QModelIndex>& indexes) const {
    for (int row = 0; row < rowCount(parent); ++row) {
        const QModelIndex child = index(row, 0, parent);
        indexes.append(child);
        collect(child, indexes);
    }
}

SpaceOutlineModel::NodeKind SpaceOutlineModel::kind(const QModelIndex& index) const {
    const Node* row = node(index);
    return row ? row->kind : NodeKind::section;
}

std::shared_ptr<SectionModel> SpaceOutlineModel::section(const QModelIndex& index) const {
    const Node* row = node(index);
    return row ? row->section : nullptr;
}

TreeItem SpaceOutlineModel::item(const QModelIndex& index) const {
    const Node* row = node(index);
    return row ? row->item : TreeItem{};
}

std::shared_ptr<FolderModel> SpaceOutlineModel::folder(const QModelIndex& index) const {
    const Node* row = node(index);
    return row ? row->folder() : nullptr;
}

std::shared_ptr<FileModel> SpaceOutlineModel::file(const QModelIndex& index) const {
    const Node* row = node(index);
    if (!row || row->kind != NodeKind::file) {
        return nullptr;
    }
    return std::get<std::shared_ptr<FileModel>>(row->item);
}

std::shared_ptr<SectionModel> SpaceOutlineModel::enclosingSection(const QModelIndex& index) const {
    for (const Node* row = node(index); row; row = row->parent) {
        if (row->kind == NodeKind::section) {
            return row->section;
        }
    }
    return nullptr;
}

SpaceOutlineModel::Node* SpaceOutlineModel::node(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex SpaceOutlineModel::indexOf(const Node* row) const {
    if (!row) {
        return {};
    }
    if (!row->parent) {
        for (size_t i = 0; i < sections_.size(); ++i) {
            if (sections_[i].get() == row) {
                return createIndex(static_cast<int>(i), 0, const_cast<Node*>(row));
            }
        }
        return {};
    }
    return createIndex(row->row(), 0, const_cast<Node*>(row));
}

QModelIndex SpaceOutlineModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) {
        return {};
    }
    const auto& children = parent.isValid() ? node(parent)->children : sections_;
    if (static_cast<size_t>(row) >= children.size()) {
        return {};
    }
    return createIndex(row, 0, children[static_cast<size_t>(row)].get());
}

QModelIndex SpaceOutlineModel::parent(const QModelIndex& child) const {
    const Node* row = node(child);
    return row ? indexOf(row->parent) : QModelIndex{};
}

int SpaceOutlineModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) {
        return 0;
    }
    return static_cast<int>(parent.isValid() ? node(parent)->children.size() : sections_.size());
}

int SpaceOutlineModel::columnCount(const QModelIndex&) const {
    return 1;
}

// Sections and folders are expandable, even before a folder is listed or
// when it is empty; kanban packages and files are not.
bool SpaceOutlineModel::hasChildren(const QModelIndex& parent) const {
    const Node* row = node(parent);
    if (!row) {
        return !sections_.empty();
    }
    return row->kind == NodeKind::section ||
           (row->kind == NodeKind::folder && !row->isLeafFolder());
}

bool SpaceOutlineModel::canFetchMore(const QModelIndex& parent) const {
    const Node* row = node(parent);
    return row && row->kind == NodeKind::folder && !row->fetched && !row->isLeafFolder();
}

void SpaceOutlineModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) {
        return;
    }
    Node* row = node(parent);
    row->fetched = true;
    const auto folder = row->folder();
    folder->loadExpandedContents();
    const QList<TreeItem>& items = folder->items();
    if (items.isEmpty()) {
        return;
    }
    beginInsertRows(parent, 0, static_cast<int>(items.size()) - 1);
    for (const TreeItem& item : items) {
        row->children.push_back(makeNode(item, row));
    }
    endInsertRows();
}

QVariant SpaceOutlineModel::data(const QModelIndex& index, int role) const {
    const Node* row = node(index);
    if (!row) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        switch (row->kind) {
        case NodeKind::section:
            return row->section->name();
        case NodeKind::folder:
            return row->folder()->nameWithoutEmoji();
        case NodeKind::file:
            return std::get<std::shared_ptr<FileModel>>(row->item)->displayName();
        }
    }
    if (role == loadingRole) {
        const auto model = file(index);
        return model && FileModel::loadingPaths().contains(standardizedPath(model->url()));
    }
    return {};
}

Qt::ItemFlags SpaceOutlineModel::flags(const QModelIndex& index) const {
    const Node* row = node(index);
    if (!row) {
        return Qt::NoItemFlags;
    }
    if (row->kind == NodeKind::section) {
        return Qt::ItemIsEnabled;
    }
    // Editable for the inline rename, which only the outline starts.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

} // namespace quillmar
