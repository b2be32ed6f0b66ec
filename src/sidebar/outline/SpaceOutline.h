#pragma once

#include "sidebar/outline/PinnedEntry.h"
#include "sidebar/outline/SelectionIdentifier.h"
#include "sidebar/outline/SourceStateRebuild.h"
#include "storage/TreeItem.h"

#include <QPersistentModelIndex>
#include <QSet>
#include <QTreeView>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

class FolderModel;
class SectionModel;
class SpaceOutlineDelegate;
class SpaceOutlineModel;
class SpaceOutlineRowDelegate;
struct Notification;

// The tree of the notes half of the left sidebar: the Pinned section, the
// Unmanaged Files section and every source with its folders and files,
// loaded folder by folder as the user expands them. It opens nothing itself
// and reports what the user chose to its SpaceOutlineDelegate.
//
// On every "SourceListUpdated" it loads each source's root folder in the
// background and applies the newest update's results only, keeping the
// selection, the scroll position and the expanded rows (remapped through a
// move in the notification). Expansion of sources and folders is saved in
// "source_states.json"; expanded folders inside Pinned live in memory only.
// Main thread only.
class SpaceOutline : public QTreeView {
    Q_OBJECT
public:
    // The sources in display order; SourceService's ordered sections unless
    // a caller gives its own list.
    using SectionsProvider = std::function<QList<std::shared_ptr<SectionModel>>()>;

    using PinnedEntry = quillmar::PinnedEntry;

    static constexpr QLatin1StringView pinnedSectionID{"pinned_items"};
    static constexpr QLatin1StringView unmanagedSectionID{"unmanaged_files"};

    explicit SpaceOutline(QWidget* parent = nullptr, SectionsProvider sections = {});
    ~SpaceOutline() override;

    // The one-time set-up: observes the notifications, takes the remembered
    // item ("recent_item") to open once its source has loaded, and loads the
    // sources. Later calls do nothing.
    void setUp();

    void setSpaceOutlineDelegate(SpaceOutlineDelegate* delegate) { delegate_ = delegate; }
    SpaceOutlineModel* outlineModel() const { return model_; }
    SpaceOutlineRowDelegate* rowDelegate() const { return rowDelegate_; }
    const std::shared_ptr<SectionModel>& pinnedSection() const { return pinnedSection_; }
    const std::shared_ptr<SectionModel>& unmanagedSection() const { return unmanagedSection_; }

    // The items a section's row shows (pins, unmanaged files, a source's
    // root items as last loaded).
    QList<TreeItem> sectionItems(const QString& sectionID) const;
    // Replaces the files of Unmanaged Files and reloads the rows.
    void setUnmanagedItems(QList<TreeItem> items);

    // Reloads the sources; move, created file and created folder come from
    // the notification when there is one.
    void updateSourceList(const Notification* notification);
    // Rebuilds every row, keeping selection, scroll position and expansion.
    void reloadKeepingState();

    QSet<SelectionIdentifier> selectionSnapshot() const;
    void restoreSelection(const QSet<SelectionIdentifier>& identifiers,
                          const std::optional<std::pair<QUrl, QUrl>>& move);
    std::optional<SelectionIdentifier> selectionIdentifier(const QModelIndex& index) const;
    ScrollPosition captureScrollPosition() const;
    void restoreScrollPosition(const ScrollPosition& position,
                               const std::optional<std::pair<QUrl, QUrl>>& move);

    // Pins. pinnedPaths() holds the path of every pin shown.
    const QSet<QString>& pinnedPaths() const { return pinnedPaths_; }
    // The clicked row alone when it is valid and not selected, else the
    // selected rows; only files and folders of a source, once per path.
    QList<QUrl> pinTargetURLs(const QModelIndex& clickedRow) const;
    // Unpins the targets when all are pinned, else pins them all.
    void togglePin(const QModelIndex& clickedRow);
    // The context menu's "Pin" item, made on first use; it toggles the pins
    // of the targets of the row the context menu was opened on.
    QAction* pinMenuItem();
    // The row the last context menu was opened on; invalid when none.
    QModelIndex clickedRow() const { return clickedRow_; }
    void setPinned(bool pinned, const QList<QUrl>& urls);
    void reloadPins();
    bool isInPinnedSection(const QModelIndex& index) const;

    // Expanded folder paths below the folder, for the saved state.
    static QHash<QString, bool> expandedFolderPaths(const FolderModel& folder);

protected:
    // A click on a row that cannot be selected (a section) leaves the
    // selection as it is.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    // Notes the clicked row before the menu opens.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    using Move = std::optional<std::pair<QUrl, QUrl>>;

    struct SourceContents {
        std::shared_ptr<FolderModel> root;
        QList<TreeItem> items;
    };

    QList<std::shared_ptr<SectionModel>> orderedSections() const;
    // The folder URL of every source, in order.
    QList<QUrl> sourceRoots() const;
    QModelIndex rowOf(const void* object) const;
    void expandRow(const QModelIndex& index);
    void restoreFolderExpansion(const QModelIndex& folderRow);
    void restorePinnedExpansion();
    void sourceDidLoad(const std::shared_ptr<FolderModel>& root,
                       const std::shared_ptr<SectionModel>& section, qint64 generation,
                       const Move& move, const std::shared_ptr<FileModel>& file,
                       const std::optional<QUrl>& folderURL);
    void openTargetFile(const std::shared_ptr<FolderModel>& root, const SectionModel& section,
                        const std::shared_ptr<FileModel>& file);
    void revealCreatedFolder(const std::shared_ptr<FolderModel>& root, const SectionModel& section,
                             const QUrl& folderURL);
    void beginSourceStateRebuild(qint64 generation,
                                 const QList<std::shared_ptr<SectionModel>>& sections);
    void noteSourceLoaded(const QString& sectionID, const std::shared_ptr<FolderModel>& root,
                          qint64 generation);
    void applyPins(const QList<PinnedEntry>& entries);
    void itemExpanded(const QModelIndex& index);
    void itemCollapsed(const QModelIndex& index);
    void selectionDidChange(const QItemSelection& selected);
    void settingsDidChange(const Notification& notification);
    void fileLoadingChanged();

    SectionsProvider sections_;
    SpaceOutlineModel* model_ = nullptr;
    SpaceOutlineRowDelegate* rowDelegate_ = nullptr;
    SpaceOutlineDelegate* delegate_ = nullptr;
    std::shared_ptr<SectionModel> unmanagedSection_;
    std::shared_ptr<SectionModel> pinnedSection_;
    QList<TreeItem> unmanagedItems_;
    QList<TreeItem> pinnedItems_;
    QHash<QString, SourceContents> sourceContents_;
    QSet<QString> pinnedPaths_;
    qint64 pinReloadGeneration_ = 0;
    QSet<QString> expandedPinnedFolderPaths_;
    std::optional<QString> willLoadFile_;
    bool initOne_ = false;
    bool isReloading_ = false;
    bool suppressDeselectClose_ = false;
    bool suppressExpansionStateSave_ = false;
    qint64 sourceReloadGeneration_ = 0;
    std::optional<SourceStateRebuild> sourceStateRebuild_;
    QAction* pinMenuItem_ = nullptr;
    QPersistentModelIndex clickedRow_;
    QTimer* spinnerTimer_ = nullptr;
    int spinnerPhase_ = 0;
};

} // namespace quillmar
