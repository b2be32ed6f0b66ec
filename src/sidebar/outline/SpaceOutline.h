#pragma once

#include "sidebar/NoteSearchSession.h"
#include "sidebar/outline/PinnedEntry.h"
#include "sidebar/outline/RequestNodeCellViewDelegate.h"
#include "sidebar/outline/SearchQueryKey.h"
#include "sidebar/outline/SelectionIdentifier.h"
#include "sidebar/outline/SidebarSearchItems.h"
#include "sidebar/outline/SourceStateRebuild.h"
#include "storage/NoteSearchOptions.h"
#include "storage/TreeItem.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QTreeView>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QMenu;

namespace quillmar {

class FolderModel;
class SectionModel;
class SidebarSearchControlsView;
class SpaceOutlineDelegate;
class SpaceOutlineModel;
class SpaceOutlineRowDelegate;
struct Notification;

// The tree of the notes half of the left sidebar: the Pinned section, the
// Unmanaged Files section and every source with its folders and files,
// loaded folder by folder as the user expands them. It opens nothing itself
// and reports what the user chose to its SpaceOutlineDelegate; only a single
// plain choice of a row opens it, never a row added to a larger selection.
//
// On every "SourceListUpdated" it loads each source's root folder in the
// background and applies the newest update's results only, keeping the
// selection, the scroll position and the expanded rows (remapped through a
// move in the notification). Expansion of sources and folders is saved in
// "source_states.json"; expanded folders inside Pinned live in memory only.
//
// While its search field holds text it shows search results instead of the
// tree (SpaceOutlineSearch.cpp); it carries the item commands of its context
// menu and keyboard (SpaceOutlineActions.cpp, SpaceOutlineMenu.cpp) and moves
// and pins what is dropped on it (SpaceOutlineDrops.cpp). Main thread only.
class SpaceOutline : public QTreeView, public RequestNodeCellViewDelegate {
    Q_OBJECT
public:
    // The sources in display order; SourceService's ordered sections unless
    // a caller gives its own list.
    using SectionsProvider = std::function<QList<std::shared_ptr<SectionModel>>()>;
    using Move = std::optional<std::pair<QUrl, QUrl>>;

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
    // The height of the controls floating over the bottom of the outline: a
    // row scrolled into view comes to rest above them.
    void setObscuredBottomHeight(int height) { obscuredBottomHeight_ = height; }
    // Scrolls so that the row shows whole, clear of the floating controls.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    SpaceOutlineModel* outlineModel() const { return model_; }
    SpaceOutlineRowDelegate* rowDelegate() const { return rowDelegate_; }
    const std::shared_ptr<SectionModel>& pinnedSection() const { return pinnedSection_; }
    const std::shared_ptr<SectionModel>& unmanagedSection() const { return unmanagedSection_; }

    // The items a section's row shows (pins, unmanaged files, a source's
    // root items as last loaded).
    QList<TreeItem> sectionItems(const QString& sectionID) const;
    // Replaces the files of Unmanaged Files and reloads the rows.
    void setUnmanagedItems(QList<TreeItem> items);

    // Reloads the sources; move, file to open (one posted without a move,
    // just made, or renamed by the person through commitRename(); another
    // rename opens nothing) and created folder come from the notification
    // when there is one.
    void updateSourceList(const Notification* notification);
    // Rebuilds every row, keeping selection, scroll position and expansion;
    // in search mode the result rows with their expansion.
    void reloadKeepingState();

    QSet<SelectionIdentifier> selectionSnapshot() const;
    // Selects exactly the rows of the identifiers (remapped through the move),
    // the keyboard's current row among them; reports no opening.
    void restoreSelection(const QSet<SelectionIdentifier>& identifiers, const Move& move);
    std::optional<SelectionIdentifier> selectionIdentifier(const QModelIndex& index) const;
    ScrollPosition captureScrollPosition() const;
    void restoreScrollPosition(const ScrollPosition& position, const Move& move);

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
    // The row the open context menu belongs to; invalid when none, so that
    // commands from elsewhere act on the selection.
    QModelIndex clickedRow() const { return clickedRow_; }
    void setPinned(bool pinned, const QList<QUrl>& urls);
    void reloadPins();
    bool isInPinnedSection(const QModelIndex& index) const;

    // Expanded folder paths below the folder, for the saved state.
    static QHash<QString, bool> expandedFolderPaths(const FolderModel& folder);

    // --- Search mode ---------------------------------------------------------

    // The field whose text is searched; the outline handles its text changes
    // and its Escape, Down and Return keys. Held weakly.
    void setSearchField(QLineEdit* field);
    QLineEdit* searchField() const;
    // Binds the option toggles: they show searchOptions(), and a change saves
    // the options and searches at once; their clear button empties the field.
    void setSearchControlsView(SidebarSearchControlsView* controls);
    SidebarSearchControlsView* searchControlsView() const;
    bool isShowingSearchResults() const { return isShowingSearchResults_; }
    const NoteSearchOptions& searchOptions() const { return searchOptions_; }
    // The text of the summary row.
    QString searchSummary() const { return searchSummary_->text; }
    // Searches the field's text now; an empty field ends search mode.
    void performSearch();
    // The same, keeping the shown results until the next snapshot.
    void refreshSearch();
    // While searching, refreshes the results after delay; a move is applied
    // to the selection when the next results arrive.
    void scheduleSearchRefresh(const Move& move, std::chrono::milliseconds delay);
    // Selects the first match row (else the first file or board result),
    // moves the focus to the outline and reports it as chosen. False when
    // there is none.
    bool focusFirstSearchResult();
    // The summary line of a snapshot ("3 results in 1 item").
    static QString searchSummaryText(const NoteSearchSnapshot& snapshot);

    // How long the outline waits after a keystroke before searching, and
    // after a change of content before refreshing the results.
    void setSearchDelays(std::chrono::milliseconds typing, std::chrono::milliseconds refresh);
    // Starts a content search; NoteSearchSession::start() of the outline's
    // own session unless replaced (tests count the searches through it).
    using SearchStarter = std::function<void(NoteSearchQuery, std::vector<NoteSearchRoot>,
                                             NoteSearchSession::SnapshotHandler)>;
    void setSearchStarter(SearchStarter starter) { searchStarter_ = std::move(starter); }

    // --- Item actions --------------------------------------------------------

    // What a new item is, by the tag of the menu item that asks for it.
    enum class NewFileKind { note = 1, board = 2, kanban = 3, chat = 0 };

    // A new folder, or file of the kind, in the folder of the clicked or
    // selected row (beside a kanban package, in its parent); with no row, in
    // the first source. Its row is selected and its name edited once shown.
    void addNewFolder();
    void addNewFile(NewFileKind kind);
    // Moves the clicked row's item, or the selection when the clicked row is
    // in it, to the Trash; several items only after the user confirmed.
    void trashItems();
    // Drops the clicked or selected file from Unmanaged Files; the file on
    // disk stays.
    void removeReference();
    // Shows the clicked or selected item (a source: its folder) in the
    // desktop's file manager.
    void showInFileManager();
    // Toggles a section row; starts renaming any other row.
    void renameNode(const QModelIndex& row);
    // Starts the inline rename of the item's row; nothing when it has none.
    void beginRename(const TreeItem& item);
    // The rename row's answer: renames the item (after the editor is gone).
    void commitRename(const TreeItem& item, const QString& name) override;
    // Renames the item just created once it has a row.
    void beginPendingRename();
    bool isEditing() const { return isEditing_; }
    // Opens the emoji chooser for the folder; the chosen emoji goes in front
    // of its name.
    void beginEmojiInput(const std::shared_ptr<FolderModel>& folder);
    // Removes the leading emoji of the clicked or selected folder.
    void clearEmoji();

    // A file that the desktop asks the application to open: its Unmanaged
    // Files entry (added when missing), shown and selected.
    std::shared_ptr<FileModel> openFile(const QUrl& url);
    // At launch, while the launch looks on the disk whether the remembered
    // item is there: the sources that load open nothing until
    // reopenRememberedItem() names the item to reopen.
    void holdRememberedItem();
    // Ends that hold with the item to reopen in place of the remembered one,
    // or with none: a note or board in a source once its source has loaded
    // (now when it has), a note outside every source through
    // restoreRecentItem(). False, and nothing opens, when an item was chosen
    // meanwhile (by the person, or a file handed in) or none is remembered.
    bool reopenRememberedItem(const std::optional<QString>& item);
    // At launch: a remembered note outside every source gets its Unmanaged
    // Files entry and is selected.
    void restoreRecentItem(const QString& recent);
    // Back and forward: selects the item at the URL, or reports a new file
    // model for it when it is in no source.
    void revealItem(const QUrl& url);
    // Selects the item's row, opening the source and folders that hold it
    // and scrolling it into view (or selects no row when it has none), and
    // reports it as chosen.
    void select(const TreeItem& item);
    std::shared_ptr<FileModel> findFileModel(const QUrl& url);
    std::shared_ptr<FolderModel> findFolderModel(const QUrl& url);
    std::shared_ptr<FileModel> unmanagedFile(const QUrl& url) const;
    std::shared_ptr<FileModel> addUnmanagedFile(const QUrl& url);

    // Asks before several items go to the Trash; true to go on. A question
    // box by default.
    std::function<bool(int count)> confirmTrash;
    // Shows an error; a modal alert by default.
    std::function<void(const QString& message, const QString& informativeText)> showError;
    // Shows a file in the desktop's file manager; the freedesktop service by
    // default.
    std::function<void(const QUrl& url)> revealInFileManager;
    // The "Add Source" menu item; nothing when unset.
    std::function<void()> onAddSource;

    // --- Context menu --------------------------------------------------------

    // The outline's one context menu: the New submenu, Rename, Pin, Show in
    // File Manager, the emoji items, Remove from List and Move to Trash.
    QMenu* contextMenu();
    // Shows and enables what applies to the row (none: empty space).
    void configureContextMenu(const QModelIndex& clickedRow);

    // --- Drag and drop -------------------------------------------------------

    enum class DropOperation { none, move, link };
    // A drop onto the target row or between its children: a move into a
    // source or folder (not a board, not Unmanaged Files), a link (pin) onto
    // Pinned, else none.
    DropOperation validateDrop(const QModelIndex& target) const;
    // Moves (or, onto Pinned, pins) the items at the paths; false when
    // nothing moved or was pinned.
    bool acceptDrop(const QStringList& paths, const QModelIndex& parent);

protected:
    // A click on a row that cannot be selected (a section) leaves the
    // selection as it is.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct SourceContents {
        std::shared_ptr<FolderModel> root;
        QList<TreeItem> items;
    };
    // The context menu and its row commands, made on first use; owned by
    // the outline as its children.
    struct MenuItems {
        QMenu* menu = nullptr;
        QAction* newItems = nullptr;
        QAction* rename = nullptr;
        QAction* showInFileManager = nullptr;
        QAction* setEmoji = nullptr;
        QAction* clearEmoji = nullptr;
        QAction* removeReference = nullptr;
        QAction* trash = nullptr;
    };

    QList<std::shared_ptr<SectionModel>> orderedSections() const;
    // The folder URL of every source, in order.
    QList<QUrl> sourceRoots() const;
    std::shared_ptr<SectionModel> sourceSection(const QString& id) const;
    // The source's root folder as last loaded, else its own.
    std::shared_ptr<FolderModel> sourceRoot(const std::shared_ptr<SectionModel>& section) const;
    std::shared_ptr<FolderModel> enclosingFolder(const QUrl& url) const;
    // The rows shown, top to bottom (children of collapsed rows are none).
    QModelIndexList visibleRows() const;
    QModelIndex rowOf(const void* object) const;
    // The row of the item at the URL in Unmanaged Files or its source, with
    // the source and folders that hold it opened (and marked open); invalid,
    // and nothing opened, when the tree holds no such item.
    QModelIndex revealRow(const QUrl& url);
    void expandRow(const QModelIndex& index);
    void restoreFolderExpansion(const QModelIndex& folderRow);
    void restorePinnedExpansion();
    void sourceDidLoad(const std::shared_ptr<FolderModel>& root,
                       const std::shared_ptr<SectionModel>& section, qint64 generation,
                       const Move& move, const std::shared_ptr<FileModel>& file,
                       const std::optional<QUrl>& folderURL);
    bool defersUpdateForRename();
    void openTargetFile(const std::shared_ptr<FolderModel>& root, const SectionModel& section,
                        const std::shared_ptr<FileModel>& file);
    void revealCreatedFolder(const std::shared_ptr<FolderModel>& root, const SectionModel& section,
                             const QUrl& folderURL);
    // The person opened or closed a source row: stored, and kept by an update
    // of the source list that is loading.
    void setSourceExpanded(const QString& sectionID, bool expanded);
    // The person opened or closed a folder row (stored already): kept by an
    // update of the source list that is loading.
    void noteFolderExpansionChoice(const FolderModel& folder, bool expanded);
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
    // Replaces the selection with the rows, reporting nothing.
    void selectRows(const QItemSelection& rows);
    // Moves the current row, which a reload takes away, onto the topmost
    // selected row, without scrolling, so that the keys (Return, the arrows)
    // act from the selection rather than from the first row.
    void makeSelectionCurrent();
    void selectOnly(const QModelIndex& row);
    // Reports the row as chosen: its item, and a match row's match after it.
    void reportChosen(const QModelIndex& row);

    // Search mode (SpaceOutlineSearch.cpp).
    void searchTextDidChange();
    void runSearch(bool preservingResults);
    void updateQueryKey(const QString& text);
    std::vector<NoteSearchRoot> searchRoots() const;
    void applySearchSnapshot(const NoteSearchSnapshot& snapshot);
    void setSearchSummary(const QString& text);
    void showSearchResults(QList<std::shared_ptr<SectionModel>> sections,
                           QHash<const void*, SearchResultInfo> info, const QString& summary);
    void rebuildRows();
    void restoreSearchExpansion();
    void restoreSearchFolderExpansion(const QModelIndex& folderRow);
    void recordSearchExpansion(const QModelIndex& index, bool expanded);
    bool handleSearchFieldKey(QKeyEvent* event);
    void searchableContentDidChange();

    // Item actions (SpaceOutlineActions.cpp).
    QModelIndex targetRow() const;
    QModelIndex selectedRow() const;
    // Where new items go: the clicked row, else the source heading the person
    // chose last while it keeps the focus, else the selected row.
    QModelIndex newItemRow() const;
    // The folder new items go into, for the item of a row (a section's root
    // folder, marked expanded); none where nothing can be created.
    std::shared_ptr<FolderModel> creationTarget(const QModelIndex& row);
    void createFile(const FolderModel& folder, NewFileKind kind);
    void toggleSection(const QModelIndex& row);

    // Drag and drop (SpaceOutlineDrops.cpp).
    bool acceptsDragSource(const QDropEvent* event) const;
    QStringList droppedPaths(const QDropEvent* event) const;
    // The row a drop at the event's position goes onto or among the
    // children of; none over empty space and over the dragged rows.
    QModelIndex dropTarget(const QDropEvent* event) const;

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
    bool holdsRememberedItem_ = false;
    bool initOne_ = false;
    bool isReloading_ = false;
    // Selected items a reload no longer found where they were. When a move
    // of one is reported after that reload (another program moved the open
    // note, and the outline reloaded before the pane found where it went),
    // the selection follows it. The person's own choice drops them.
    QSet<SelectionIdentifier> vanishedSelection_;
    bool isSelectingRows_ = false;
    // The user's last selection command replaced the selection.
    mutable bool lastCommandClearedSelection_ = false;
    // The source heading the person last clicked or moved to; cleared when
    // they choose a row.
    mutable QPersistentModelIndex chosenHeading_;
    bool suppressDeselectClose_ = false;
    bool suppressExpansionStateSave_ = false;
    qint64 sourceReloadGeneration_ = 0;
    std::optional<SourceStateRebuild> sourceStateRebuild_;
    // The move of the running source update, until all its sources have
    // loaded; the file it opens and the folder it selects, until shown.
    Move unshownMove_;
    std::shared_ptr<FileModel> unshownFile_;
    std::optional<QUrl> unshownFolderURL_;
    QAction* pinMenuItem_ = nullptr;
    QPersistentModelIndex clickedRow_;
    QTimer* spinnerTimer_ = nullptr;
    int spinnerPhase_ = 0;

    // Search mode.
    QPointer<QLineEdit> searchField_;
    QPointer<SidebarSearchControlsView> searchControlsView_;
    QList<std::shared_ptr<SectionModel>> filteredSections_;
    bool isShowingSearchResults_ = false;
    std::unique_ptr<NoteSearchSession> searchSession_;
    SearchStarter searchStarter_;
    NoteSearchOptions searchOptions_;
    std::shared_ptr<SidebarSearchSummaryItem> searchSummary_;
    QHash<const void*, SearchResultInfo> searchResultInfo_;
    std::optional<SearchQueryKey> searchQueryKey_;
    QSet<QString> collapsedSearchResultPaths_;
    QSet<QString> expandedSearchFolderPaths_;
    Move pendingSearchRelocation_;
    QSet<SelectionIdentifier> selectionBeforeSearch_;
    QTimer* searchTimer_ = nullptr;
    QTimer* refreshTimer_ = nullptr;
    std::chrono::milliseconds refreshDelay_;

    // Item actions.
    bool isEditing_ = false;
    // A source update came while a name was typed; it runs after the rename.
    bool updatesAfterRename_ = false;
    std::optional<QUrl> pendingRenameFileURL_;
    // Where the keys were when the rename began; they go back there after it.
    QPointer<QWidget> focusBeforeRename_;
    // True while the item renamed by the person announces its new name.
    bool isCommittingRename_ = false;
    // Where the keys were when a right press on the outline took them; the
    // press only opens the context menu, so they go back.
    QPointer<QWidget> focusBeforeRightPress_;

    // Context menu.
    MenuItems menuItems_;

    // Drag and drop: where the left button went down on a draggable row, on
    // the screen, until the press becomes a drag or ends.
    std::optional<QPoint> dragPressPosition_;

    int obscuredBottomHeight_ = 0;
};

} // namespace quillmar
