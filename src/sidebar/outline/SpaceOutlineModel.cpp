/*
 * Presents sections, folders, files and search results to the tree view as nodes that own their
 * children, each index carrying a raw pointer to its node. A reset rebuilds every row, either as
 * plain sections or as results below a summary row, while one section's items can also be replaced
 * in place. A folder's contents are loaded when the view asks for more rows, through canFetchMore
 * and fetchMore. Replacing rows destroys their nodes, so a plain index must not be kept across
 * such a change.
 */
#include "sidebar/outline/SpaceOutlineModel.h"

#include "sidebar/outline/OutlineItemKind.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/ItemNames.h"
#include "storage/SectionModel.h"

namespace quillmar {

// One row. Children of a folder exist once the folder was fetched; children
// of a section, and the match rows of a result, are built with it.
struct SpaceOutlineModel::Node {
    // Not owning; null for top-level rows. Nodes live behind unique_ptr, so this address stays
    // good when the vectors holding them grow.
    Node* parent = nullptr;
    NodeKind kind = NodeKind::section;
    std::shared_ptr<SectionModel> section;
    // On a match row this is the item of the result it belongs to, so item() still names the file
    // there while file() and folder() return null.
    TreeItem item;
    std::shared_ptr<SidebarSearchMatchItem> match;
    std::optional<SidebarSearchDetail> detail;
    std::vector<std::unique_ptr<Node>> children;
    // Set once children need no further loading. It goes back to false only by building a new
    // node, so a folder is listed once per node.
    bool fetched = false;
    bool hasMatchRows = false;

    // The kind is tested as well as the item because a match row under a kanban package holds that
    // package's folder too, and must not pass for a folder row.
    std::shared_ptr<FolderModel> folder() const {
        const auto* folder = std::get_if<std::shared_ptr<FolderModel>>(&item);
        return kind == NodeKind::folder && folder ? *folder : nullptr;
    }
    bool isLeafFolder() const {
        const auto model = folder();
        return model && isKanbanPackage(*model);
    }
    // Searches the siblings, so the cost grows with their number. The parent must not be null;
    // indexOf handles top-level rows separately.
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

// Defined here because Node is complete only in this source, and destroying the owned nodes needs
// the full type.
SpaceOutlineModel::~SpaceOutlineModel() = default;

std::unique_ptr<SpaceOutlineModel::Node> SpaceOutlineModel::makeNode(const TreeItem& item,
                                                                     Node* parent) {
    auto node = std::make_unique<Node>();
    node->parent = parent;
    node->item = item;
    // Whatever is not a folder becomes a file row, and file() and data() later read it with
    // std::get, which throws on another alternative. Items must therefore hold a folder or a file.
    node->kind = std::holds_alternative<std::shared_ptr<FolderModel>>(item) ? NodeKind::folder
                                                                            : NodeKind::file;
    return node;
}

void SpaceOutlineModel::resetSections(const QList<SectionContents>& sections) {
    resetSearchResults(nullptr, sections, {});
}

// A null summary means the normal listing: search mode is off and info is ignored. The keys of
// info are the addresses of the item objects, so the sections must hold the very same objects, not
// equal copies.
void SpaceOutlineModel::resetSearchResults(std::shared_ptr<SidebarSearchSummaryItem> summary,
                                           const QList<SectionContents>& sections,
                                           const QHash<const void*, SearchResultInfo>& info) {
    beginResetModel();
    topLevel_.clear();
    searchMode_ = summary != nullptr;
    summary_ = std::move(summary);
    if (summary_) {
        auto node = std::make_unique<Node>();
        node->kind = NodeKind::summary;
        node->fetched = true;
        // The summary goes in first, which summaryIndex relies on. With it, two sections sit at
        // rows 1 and 2 instead of 0 and 1.
        topLevel_.push_back(std::move(node));
    }
    for (const SectionContents& contents : sections) {
        auto sectionNode = std::make_unique<Node>();
        sectionNode->section = contents.section;
        sectionNode->fetched = true;
        for (const TreeItem& item : contents.items) {
            auto node = makeNode(item, sectionNode.get());
            const auto entry = info.constFind(treeItemObject(item));
            if (searchMode_ && entry != info.constEnd()) {
                node->detail = entry->detail;
                // A plain folder in the results gets its detail but no match rows, so it can still
                // be expanded to its real contents.
                const bool listsMatches = node->kind == NodeKind::file || node->isLeafFolder();
                if (listsMatches && entry->matches) {
                    node->fetched = true;
                    for (const auto& match : *entry->matches) {
                        auto matchNode = std::make_unique<Node>();
                        matchNode->parent = node.get();
                        matchNode->kind = NodeKind::match;
                        matchNode->item = item;
                        matchNode->match = match;
                        matchNode->fetched = true;
                        node->children.push_back(std::move(matchNode));
                    }
                    // A result with an empty match list stays without an expander, since
                    // hasChildren goes by this flag for files and kanban packages.
                    node->hasMatchRows = !node->children.empty();
                }
            }
            sectionNode->children.push_back(std::move(node));
        }
        topLevel_.push_back(std::move(sectionNode));
    }
    endResetModel();
}

// The text is read from the shared summary object whenever the view asks, so after changing that
// object a repaint of the row is enough.
void SpaceOutlineModel::summaryChanged() {
    const QModelIndex row = summaryIndex();
    if (row.isValid()) {
        emit dataChanged(row, row);
    }
}

// Leaves the section's own row and the other sections alone, unlike a reset. The new rows carry no
// search detail or matches, and their folders start unfetched. An unknown section ID does nothing.
void SpaceOutlineModel::setSectionItems(const QString& sectionID, const QList<TreeItem>& items) {
    const QModelIndex parent = sectionIndex(sectionID);
    Node* section = node(parent);
    if (!section) {
        return;
    }
    if (!section->children.empty()) {
        // Row ranges include both ends: three children are removed as 0 to 2. An empty range would
        // end at -1, hence the checks for emptiness here and before the insertion.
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

void SpaceOutlineModel::setSectionAvailable(const QString& sectionID, bool available) {
    // Returns when nothing changes: the ID being in the set means unavailable, so "contained"
    // differing from "available" is the settled state. The set is kept across resets and may name
    // a section that has no row yet.
    if (unavailableSectionIDs_.contains(sectionID) != available) {
        return;
    }
    if (available) {
        unavailableSectionIDs_.remove(sectionID);
    } else {
        unavailableSectionIDs_.insert(sectionID);
    }
    if (const QModelIndex row = sectionIndex(sectionID); row.isValid()) {
        emit dataChanged(row, row);
    }
}

QModelIndex SpaceOutlineModel::sectionIndex(const QString& sectionID) const {
    for (size_t i = 0; i < topLevel_.size(); ++i) {
        const Node* row = topLevel_[i].get();
        if (row->kind == NodeKind::section && row->section->id() == sectionID) {
            return createIndex(static_cast<int>(i), 0, row);
        }
    }
    return {};
}

QModelIndex SpaceOutlineModel::summaryIndex() const {
    if (topLevel_.empty() || topLevel_.front()->kind != NodeKind::summary) {
        return {};
    }
    return createIndex(0, 0, topLevel_.front().get());
}

// Lists parents before their children. It goes by rowCount and loads nothing, so the contents of
// unfetched folders are absent.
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
    // An invalid index also reports section, so callers must check validity before trusting this
    // answer.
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

std::shared_ptr<SidebarSearchMatchItem>
SpaceOutlineModel::matchItem(const QModelIndex& index) const {
    const Node* row = node(index);
    return row ? row->match : nullptr;
}

std::optional<SidebarSearchDetail> SpaceOutlineModel::searchDetail(const QModelIndex& index) const {
    const Node* row = node(index);
    return row ? row->detail : std::nullopt;
}

bool SpaceOutlineModel::hasMatchRows(const QModelIndex& index) const {
    const Node* row = node(index);
    return row && row->hasMatchRows;
}

// Climbs from the row itself: a match leads to its file and then the section, and a section row
// returns its own. The summary has no section and gives null.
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

// The row number is looked up afresh on each call because nodes do not store it. A null row, which
// is the parent of a top-level row, gives the invalid root index.
QModelIndex SpaceOutlineModel::indexOf(const Node* row) const {
    if (!row) {
        return {};
    }
    if (!row->parent) {
        for (size_t i = 0; i < topLevel_.size(); ++i) {
            if (topLevel_[i].get() == row) {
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
    const auto& children = parent.isValid() ? node(parent)->children : topLevel_;
    if (static_cast<size_t>(row) >= children.size()) {
        return {};
    }
    return createIndex(row, 0, children[static_cast<size_t>(row)].get());
}

QModelIndex SpaceOutlineModel::parent(const QModelIndex& child) const {
    const Node* row = node(child);
    return row ? indexOf(row->parent) : QModelIndex{};
}

// An unfetched folder counts zero rows here although hasChildren says yes; that difference makes
// the view offer an expander and then call fetchMore.
int SpaceOutlineModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) {
        return 0;
    }
    return static_cast<int>(parent.isValid() ? node(parent)->children.size() : topLevel_.size());
}

int SpaceOutlineModel::columnCount(const QModelIndex&) const {
    return 1;
}

// Sections and folders are expandable, even before a folder is listed or
// when it is empty; a result with match rows is too; kanban packages
// without match rows, files, the summary and match rows are not.
bool SpaceOutlineModel::hasChildren(const QModelIndex& parent) const {
    const Node* row = node(parent);
    if (!row) {
        return !topLevel_.empty();
    }
    if (row->hasMatchRows) {
        return true;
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
    // Marked before loading, so a nested call during the load finds nothing left to fetch and
    // cannot insert the rows twice. An empty folder stays marked too.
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
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (row->kind) {
        case NodeKind::section:
            return row->section->name();
        case NodeKind::folder:
            return row->folder()->nameWithoutEmoji();
        case NodeKind::file:
            return std::get<std::shared_ptr<FileModel>>(row->item)->displayName();
        case NodeKind::summary:
            return summary_ ? summary_->text : QString();
        case NodeKind::match:
            return row->match->match.preview;
        }
    }
    if (role == Qt::ToolTipRole && row->kind == NodeKind::match) {
        return row->match->match.preview;
    }
    if ((role == statusRole || role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) &&
        row->kind == NodeKind::section && unavailableSectionIDs_.contains(row->section->id())) {
        //: Sidebar: beside the name of a source whose folder is missing, such as one on a drive
        //: that is not plugged in
        return tr("Not available");
    }
    if (role == loadingRole) {
        // Rows other than files answer false. Paths are compared in standardized form, so the
        // loading set must hold them that way.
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
    switch (row->kind) {
    case NodeKind::section:
        // Sections cannot be selected or dragged, but take drops; the outline then decides by
        // section ID whether to move, pin or refuse.
        return Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    case NodeKind::summary:
        return Qt::ItemIsEnabled;
    case NodeKind::match:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    case NodeKind::folder:
        // Editable for the inline rename, which only the outline starts. A
        // board is a drop target too, so that a drop onto its row is one the
        // outline refuses rather than one beside it.
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable |
               Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    case NodeKind::file:
        break;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
}

// Lets the base view follow a drag that offers any of these; the outline's own drag handlers then
// settle on move or link.
Qt::DropActions SpaceOutlineModel::supportedDropActions() const {
    return Qt::MoveAction | Qt::LinkAction | Qt::CopyAction;
}

// The base view ignores drags with neither format. URLs come from file managers and text from the
// outline's own rows; acceptsDragSource makes the stricter check of which source may use which.
QStringList SpaceOutlineModel::mimeTypes() const {
    return {QStringLiteral("text/uri-list"), QStringLiteral("text/plain")};
}

} // namespace quillmar
