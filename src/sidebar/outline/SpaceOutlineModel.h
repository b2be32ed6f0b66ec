#pragma once

#include "sidebar/outline/SidebarSearchItems.h"
#include "storage/TreeItem.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

namespace quillmar {

class SectionModel;

// The rows of the source outline.
//
// Outside search mode: the Pinned section (when it has entries), the
// Unmanaged Files section (when it has entries), then every source; below
// them the shared tree items, which the outline keeps and compares by object.
// Folders list their children lazily: an unlisted folder shows a disclosure
// triangle and is listed, with its expanded subfolders, when the view fetches
// its rows. A kanban package is a leaf.
//
// In search mode: the summary row, then each section with results holding
// its result items; under a file or board result its match rows. Folder
// results list their real contents lazily, as above.
//
// Sections and the summary row cannot be selected.
class SpaceOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // Whether the row is loading ("FileLoadingChanged"), as a bool.
    static constexpr int loadingRole = Qt::UserRole + 1;
    // What a source's heading says beside its name: "Not available" while
    // its folder is missing, else nothing (an invalid value).
    static constexpr int statusRole = Qt::UserRole + 2;

    enum class NodeKind { section, folder, file, summary, match };

    explicit SpaceOutlineModel(QObject* parent = nullptr);
    ~SpaceOutlineModel() override;

    struct SectionContents {
        std::shared_ptr<SectionModel> section;
        QList<TreeItem> items;
    };
    // Rebuilds every row from the given sections (in top-level order) and
    // the items each section shows, leaving search mode.
    void resetSections(const QList<SectionContents>& sections);
    // Rebuilds every row in search mode: the summary row, then the sections
    // with their result items. A file or board result with an entry in info
    // shows the entry's detail and has its match rows as children; a folder
    // result shows its detail only.
    void resetSearchResults(std::shared_ptr<SidebarSearchSummaryItem> summary,
                            const QList<SectionContents>& sections,
                            const QHash<const void*, SearchResultInfo>& info);
    bool isShowingSearchResults() const { return searchMode_; }
    // Tells the view that the summary text changed.
    void summaryChanged();

    // Replaces the children of one top-level section in place; nothing when
    // the section has no row.
    void setSectionItems(const QString& sectionID, const QList<TreeItem>& items);

    // Marks a source whose folder is missing (a drive that is not plugged
    // in) or there again; kept across rebuilds of the rows.
    void setSectionAvailable(const QString& sectionID, bool available);

    QModelIndex sectionIndex(const QString& sectionID) const;
    QModelIndex summaryIndex() const;
    // Every row's index below parent, depth first, as far as rows exist.
    QList<QModelIndex> allIndexes() const;

    NodeKind kind(const QModelIndex& index) const;
    std::shared_ptr<SectionModel> section(const QModelIndex& index) const;
    // The folder or file of the row; valueless for a section. For a match
    // row, the result item it belongs to.
    TreeItem item(const QModelIndex& index) const;
    // The folder or file of a folder or file row; null for any other row.
    std::shared_ptr<FolderModel> folder(const QModelIndex& index) const;
    std::shared_ptr<FileModel> file(const QModelIndex& index) const;
    std::shared_ptr<SidebarSearchMatchItem> matchItem(const QModelIndex& index) const;
    // The search detail of a result row; none for every other row.
    std::optional<SidebarSearchDetail> searchDetail(const QModelIndex& index) const;
    // Whether the row is a file or board result with at least one match row.
    bool hasMatchRows(const QModelIndex& index) const;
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
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;

private:
    struct Node;
    Node* node(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node) const;
    static std::unique_ptr<Node> makeNode(const TreeItem& item, Node* parent);
    void collect(const QModelIndex& parent, QList<QModelIndex>& indexes) const;

    std::vector<std::unique_ptr<Node>> topLevel_;
    bool searchMode_ = false;
    std::shared_ptr<SidebarSearchSummaryItem> summary_;
    QSet<QString> unavailableSectionIDs_;
};

} // namespace quillmar
