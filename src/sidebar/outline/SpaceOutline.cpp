/*
 * Drives the sidebar tree: sources are loaded in the background, their items go into the model,
 * and selection, scroll position and expansion are carried across the rebuilds. updateSourceList()
 * starts a numbered round and sourceDidLoad() takes the answers one source at a time, dropping
 * those of an older round. A move, new file or new folder waits in the unshown members until it is
 * shown or the round is complete. Flags such as isReloading_ and isSelectingRows_ let the signal
 * handlers tell the outline's own changes from the person's. setUp() registers the observers and
 * starts the first round.
 */
#include "sidebar/outline/SpaceOutline.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "sidebar/outline/OutlineItemKind.h"
#include "sidebar/outline/SpaceOutlineDelegate.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "sidebar/outline/SpaceOutlineRowDelegate.h"
#include "sidebar/views/SidebarSearchControlsView.h"
#include "storage/ApplicationStateStore.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/ItemNames.h"
#include "storage/Notifications.h"
#include "storage/SectionModel.h"
#include "storage/Settings.h"
#include "storage/SourceService.h"
#include "storage/SystemService.h"
#include "theme/Alert.h"
#include "theme/FileViewerReveal.h"
#include "theme/InterfaceFonts.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

namespace quillmar {

namespace {

// The loading indicator turns one spoke per tick.
constexpr int spinnerIntervalMs = 80;
// A search runs this long after the last keystroke; results refresh this long
// after the last change of content.
constexpr std::chrono::milliseconds searchDelay{200};
constexpr std::chrono::milliseconds contentRefreshDelay{500};

// Blocks in a modal box until it is answered. Cancelling or closing the box gives false, since the
// result is true only for the trash button; Return presses that button, as it is the default.
bool askToTrash(int count) {
    //: Sidebar: confirmation before several items go to the Trash; %n is their number
    const QString question =
        QCoreApplication::translate("SpaceOutline", "Move %n items to the Trash?", "", count);
    QMessageBox box(QMessageBox::Question, question, question, QMessageBox::NoButton,
                    QApplication::activeWindow());
    //: Sidebar: button of the confirmation before several items go to the Trash
    QPushButton* trash = box.addButton(QCoreApplication::translate("SpaceOutline", "Move to Trash"),
                                       QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(trash);
    box.exec();
    return box.clickedButton() == trash;
}

// Pinned and Unmanaged Files are made by the outline itself and not by the sections provider, so
// they have fixed ids and no settings of a source behind them.
std::shared_ptr<SectionModel> makeSpecialSection(const QString& id, const QString& name) {
    return std::make_shared<SectionModel>(id, name, QString(), std::nullopt, false);
}

// The file is the source's folder or lies inside it.
bool liesIn(const QString& path, const QString& folderPath) {
    // The slash keeps /notes2 from counting as inside /notes.
    return path == folderPath || path.startsWith(folderPath + QLatin1Char('/'));
}

QUrl sectionURL(const SectionModel& section) {
    return QUrl::fromLocalFile(section.path());
}

} // namespace

SpaceOutline::SpaceOutline(QWidget* parent, SectionsProvider sections)
    : QTreeView(parent)
    , sections_(std::move(sections))
    , model_(new SpaceOutlineModel(this))
    , rowDelegate_(new SpaceOutlineRowDelegate(this))
    , unmanagedSection_(makeSpecialSection(QString(unmanagedSectionID),
                                           //: Sidebar section
                                           tr("Unmanaged Files")))
    , pinnedSection_(makeSpecialSection(QString(pinnedSectionID),
                                        //: Sidebar section
                                        tr("Pinned")))
    , spinnerTimer_(new QTimer(this))
    , searchSession_(std::make_unique<NoteSearchSession>())
    , searchOptions_(Settings::sidebarSearchOptions())
    , searchSummary_(std::make_shared<SidebarSearchSummaryItem>())
    , searchTimer_(new QTimer(this))
    , refreshTimer_(new QTimer(this))
    , refreshDelay_(contentRefreshDelay) {
    // The provider is a function and not a list, so each rebuild asks again and sees the order of
    // that moment.
    if (!sections_) {
        sections_ = [] { return SourceService::shared().orderedSections(); };
    }
    // Holds a plain pointer to the session that searchSession_ owns, so the starter must not be
    // called once the destructor has reset that member.
    searchStarter_ = [session = searchSession_.get()](NoteSearchQuery query,
                                                      std::vector<NoteSearchRoot> roots,
                                                      NoteSearchSession::SnapshotHandler handler) {
        session->start(std::move(query), std::move(roots), std::move(handler));
    };
    confirmTrash = askToTrash;
    showError = showAlert;
    revealInFileManager = revealInFileViewer;
    setModel(model_);
    setItemDelegate(rowDelegate_);
    setHeaderHidden(true);
    // The view measures one row and uses that height for the others, so the delegate has to give
    // the different kinds of rows the same height.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A double click starts a rename (connected below) and must not open or close the folder as
    // well.
    setExpandsOnDoubleClick(false);
    setFrameShape(QFrame::NoFrame);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setAutoExpandDelay(500);
    // The sidebar behind the outline shows through.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    connect(this, &QTreeView::expanded, this, &SpaceOutline::itemExpanded);
    connect(this, &QTreeView::collapsed, this, &SpaceOutline::itemCollapsed);
    // Has to come after setModel(), which gives the view a new selection model; a connection made
    // earlier would not hear the one in use.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) { selectionDidChange(selected); });
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { renameNode(index); });
    // Remembers which widget had the focus when a right press brings it into the outline. Moves
    // within the outline, or with another button, leave the remembered widget as it is.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        const auto inOutline = [this](QWidget* widget) {
            return widget && (widget == this || isAncestorOf(widget));
        };
        if (inOutline(now) && !inOutline(old) &&
            QGuiApplication::mouseButtons().testFlag(Qt::RightButton)) {
            focusBeforeRightPress_ = old;
        }
    });
    rowDelegate_->setRenameDelegate(this);
    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(searchDelay);
    connect(searchTimer_, &QTimer::timeout, this, &SpaceOutline::performSearch);
    refreshTimer_->setSingleShot(true);
    connect(refreshTimer_, &QTimer::timeout, this, &SpaceOutline::refreshSearch);
    spinnerTimer_->setInterval(spinnerIntervalMs);
    connect(spinnerTimer_, &QTimer::timeout, this, [this] {
        rowDelegate_->setSpinnerPhase(++spinnerPhase_);
        viewport()->update();
    });
}

SpaceOutline::~SpaceOutline() {
    // Removed first, so that no notification calls into an outline that is being taken apart.
    NotificationCenter::defaultCenter().removeObserver(this);
    rowDelegate_->setRenameDelegate(nullptr);
    // The session waits for its search to stop before anything it reports
    // to is gone.
    searchSession_.reset();
}

void SpaceOutline::setUp() {
    // A repeated call does nothing, so the observers and the connection below are made a single
    // time.
    if (initOne_) {
        return;
    }
    initOne_ = true;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(
        this, QString(notifications::sourceListUpdated),
        [this](const Notification& notification) { updateSourceList(&notification); });
    center.addObserver(
        this, QString(notifications::settingsChanged),
        [this](const Notification& notification) { settingsDidChange(notification); });
    center.addObserver(this, QString(notifications::fileLoadingChanged),
                       [this](const Notification&) { fileLoadingChanged(); });
    // Rows take their colours from the theme when they are drawn.
    center.addObserver(this, QString(notifications::systemThemeUpdated),
                       [this](const Notification&) { viewport()->update(); });
    center.addObserver(this, QString(notifications::searchableContentChanged),
                       [this](const Notification&) { searchableContentDidChange(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) {
                    searchableContentDidChange();
                }
            });
    contextMenu();
    // Read before the first round starts, because openTargetFile() looks at it as soon as a source
    // has loaded.
    willLoadFile_ = UserDefaults::standard()->stringForKey(QString(Settings::Key::recentItem));
    // Null stands for a plain load: nothing was moved or created.
    updateSourceList(nullptr);
}

QList<std::shared_ptr<SectionModel>> SpaceOutline::orderedSections() const {
    return sections_();
}

QList<QUrl> SpaceOutline::sourceRoots() const {
    QList<QUrl> roots;
    for (const auto& section : orderedSections()) {
        roots.append(sectionURL(*section));
    }
    return roots;
}

QList<TreeItem> SpaceOutline::sectionItems(const QString& sectionID) const {
    if (sectionID == pinnedSectionID) {
        return pinnedItems_;
    }
    if (sectionID == unmanagedSectionID) {
        return unmanagedItems_;
    }
    // An unknown id, or a source that has not loaded yet, gives an empty list.
    return sourceContents_.value(sectionID).items;
}

void SpaceOutline::setUnmanagedItems(QList<TreeItem> items) {
    unmanagedItems_ = std::move(items);
    reloadKeepingState();
}

void SpaceOutline::reloadKeepingState() {
    // Both snapshots must be taken before rebuildRows(), since resetting the model makes its
    // indexes invalid and drops the selection with them.
    const auto selection = selectionSnapshot();
    const auto scroll = captureScrollPosition();
    // While the flag is set, the handlers for expanding, collapsing and selecting ignore their
    // signals, so nothing done here is saved or opened as a choice. The old value is put back at
    // the end, so a reload inside another one does not clear the flag too early.
    const bool wasReloading = std::exchange(isReloading_, true);
    setUpdatesEnabled(false);
    rebuildRows();
    setUpdatesEnabled(true);
    restoreSelection(selection, std::nullopt);
    restoreScrollPosition(scroll, std::nullopt);
    isReloading_ = wasReloading;
}

// In search mode the summary and the filtered sections, with the search's
// expansion; otherwise Pinned and Unmanaged Files only when they have
// entries, then the sources, with the saved expansion.
void SpaceOutline::rebuildRows() {
    if (isShowingSearchResults_) {
        QList<SpaceOutlineModel::SectionContents> rows;
        for (const auto& section : filteredSections_) {
            rows.append({section, section->items()});
        }
        model_->resetSearchResults(searchSummary_, rows, searchResultInfo_);
        restoreSearchExpansion();
        return;
    }
    QList<SpaceOutlineModel::SectionContents> rows;
    if (!pinnedItems_.isEmpty()) {
        rows.append({pinnedSection_, pinnedItems_});
    }
    if (!unmanagedItems_.isEmpty()) {
        rows.append({unmanagedSection_, unmanagedItems_});
    }
    const auto sources = orderedSections();
    for (const auto& section : sources) {
        rows.append({section, sourceContents_.value(section->id()).items});
    }
    model_->resetSections(rows);

    // Resetting the model forgets which rows were open, so the expansion is put back row by row,
    // sources first and then their folders.
    for (const auto& section : sources) {
        const QModelIndex row = model_->sectionIndex(section->id());
        if (ApplicationStateStore::isSourceExpanded(section->id(), true)) {
            expand(row);
        }
        if (sourceContents_.value(section->id()).root) {
            restoreFolderExpansion(row);
        }
    }
    if (const QModelIndex unmanaged = model_->sectionIndex(QString(unmanagedSectionID));
        unmanaged.isValid()) {
        expand(unmanaged);
    }
    restorePinnedExpansion();
}

void SpaceOutline::expandRow(const QModelIndex& index) {
    // Lists the children before opening the row, so that a caller can go straight on into them, as
    // restoreFolderExpansion() does.
    model_->fetchMore(index);
    expand(index);
}

// Expands every child folder that counts as expanded, and inside it the same.
void SpaceOutline::restoreFolderExpansion(const QModelIndex& folderRow) {
    for (int row = 0; row < model_->rowCount(folderRow); ++row) {
        const QModelIndex child = model_->index(row, 0, folderRow);
        const auto folder = model_->folder(child);
        // A kanban package is a folder model too but shows as a single row, so it is passed over.
        // The walk also ends at a closed folder, so open folders inside it are not listed.
        if (folder && !isKanbanPackage(*folder) && folder->isExpanded()) {
            expandRow(child);
            restoreFolderExpansion(child);
        }
    }
}

// Starts a new round: takes what the notification carries, adds what earlier rounds have not shown
// yet, and loads the sources again in the background. The new items reach the rows later, in
// sourceDidLoad(), one source at a time.
void SpaceOutline::updateSourceList(const Notification* notification) {
    Move move;
    std::shared_ptr<FileModel> file;
    std::optional<QUrl> folderURL;
    if (notification) {
        const QVariant from = notification->userInfo.value(QString(notifications::sourceURLKey));
        const QVariant to = notification->userInfo.value(QString(notifications::destinationURLKey));
        // Both ends have to be valid URLs; a notification with just one of them counts as no move.
        if (from.canConvert<QUrl>() && to.canConvert<QUrl>() && from.toUrl().isValid() &&
            to.toUrl().isValid()) {
            move = std::pair(from.toUrl(), to.toUrl());
        }
        // A file posted with a move was renamed where it is: the move takes
        // its row's selection and the pane that shows it along. It opens
        // when the person renamed it here; a rename from the background (a
        // chat's title) opens nothing, as the person may work elsewhere. A
        // file posted alone was just made, and opens.
        if (auto* postedFile = notification->object.value<FileModel*>();
            postedFile && (!move || isCommittingRename_)) {
            // The notification carries a raw pointer; taking shared ownership keeps the file alive
            // for the background loads that carry it along.
            file = postedFile->shared_from_this();
        }
        auto* createdFolder = notification->object.value<FolderModel*>();
        // With a move, a posted folder is revealed only when nothing is selected, so that it does
        // not take the selection from the rows that follow the move.
        if (createdFolder && (!move || selectionModel()->selectedIndexes().isEmpty())) {
            folderURL = createdFolder->url();
        }
    }
    // Told before the update may be put off below, so the delegate learns of the move even while a
    // name is being typed.
    if (move && delegate_) {
        delegate_->spaceOutlineDidMoveItem(*this, move->first, move->second);
    }
    // A newer update drops the results of the one before; a move, a created
    // file or folder that has not been shown yet is carried into it, so that
    // the selection still follows and what was made still opens.
    if (!move) {
        move = unshownMove_;
    }
    unshownMove_ = move;
    if (!file) {
        file = unshownFile_;
    }
    unshownFile_ = file;
    if (!folderURL) {
        folderURL = unshownFolderURL_;
    }
    unshownFolderURL_ = folderURL;
    // Nothing is lost by returning: the unshown members already hold what this update carries, and
    // updatesAfterRename_ records that an update is waiting.
    if (defersUpdateForRename()) {
        return;
    }
    updatesAfterRename_ = false;
    // From here on, answers still under way for earlier rounds fail the generation test in
    // sourceDidLoad().
    const qint64 generation = ++sourceReloadGeneration_;
    const auto sections = orderedSections();
    beginSourceStateRebuild(generation, sections);
    // Without a move the rows are rebuilt at once from the contents already held, which shows
    // added, removed or reordered sources without waiting for the disk. With a move they stay
    // until the sources answer, where the selection is restored together with the move.
    if (!move) {
        reloadKeepingState();
    }
    for (const auto& section : sections) {
        // The guarded pointer turns null when the outline is destroyed, so an answer that comes
        // after that is ignored.
        SystemService::loadRootFolderInBackground(
            *section, [outline = QPointer(this), section, generation, move, file,
                       folderURL](std::shared_ptr<FolderModel> root) {
                if (outline) {
                    outline->sourceDidLoad(root, section, generation, move, file, folderURL);
                }
            });
    }
    reloadPins();
}

void SpaceOutline::sourceDidLoad(const std::shared_ptr<FolderModel>& root,
                                 const std::shared_ptr<SectionModel>& section, qint64 generation,
                                 const Move& move, const std::shared_ptr<FileModel>& file,
                                 const std::optional<QUrl>& folderURL) {
    // An answer is dropped when a newer round has begun or a name is being typed. In the second
    // case the round stays incomplete, so the unshown members are kept for the next update.
    if (generation != sourceReloadGeneration_ || defersUpdateForRename()) {
        return;
    }
    auto selection = selectionSnapshot();
    if (move) {
        const QString from = standardizedPath(move->first);
        const QString to = standardizedPath(move->second);
        // remapped() changes an identifier when its path is the moved item or lies below it.
        // Adding such identifiers to the snapshot lets restoreSelection() look for them at their
        // new place, even though their rows are not selected at the moment.
        for (const SelectionIdentifier& identifier : std::as_const(vanishedSelection_)) {
            if (remapped(identifier, from, to) != identifier) {
                selection.insert(identifier);
            }
        }
    }
    const auto scroll = captureScrollPosition();
    const bool wasReloading = std::exchange(isReloading_, true);
    // A source whose folder is missing (a drive that is not plugged in)
    // shows no items and says so, until a reload finds the folder again.
    model_->setSectionAvailable(section->id(), root != nullptr);
    if (root) {
        sourceContents_[section->id()] = {root, root->items()};
        if (isShowingSearchResults_) {
            // The rows of search mode are left alone here; the search is asked to refresh without
            // delay and brings in the new contents.
            scheduleSearchRefresh(move, std::chrono::milliseconds(0));
        } else {
            model_->setSectionItems(section->id(), root->items());
            const QModelIndex row = model_->sectionIndex(section->id());
            if (ApplicationStateStore::isSourceExpanded(section->id(), true)) {
                expand(row);
            }
            restoreFolderExpansion(row);
        }
    } else if (sourceContents_.remove(section->id()) && !isShowingSearchResults_) {
        // remove() tells whether the source held contents, so its rows are emptied once and not
        // again in each round that still misses the folder.
        model_->setSectionItems(section->id(), {});
    }
    restoreSelection(selection, move);
    restoreScrollPosition(scroll, move);
    if (root) {
        // Comes after the old selection and scroll position are back, so a file or folder that was
        // just made takes over from them.
        openTargetFile(root, *section, file);
        if (folderURL) {
            revealCreatedFolder(root, *section, *folderURL);
        }
    }
    // A source whose folder is missing is counted too; otherwise the round would never be complete
    // and its expansion never saved.
    noteSourceLoaded(section->id(), root, generation);
    isReloading_ = wasReloading;
}

// Rows rebuilt while a name is typed would close its field and take the
// name as it stands: the update waits, with what it carries, until the
// rename is done.
bool SpaceOutline::defersUpdateForRename() {
    if (state() != QAbstractItemView::EditingState) {
        return false;
    }
    updatesAfterRename_ = true;
    return true;
}

// Opens the created file, else the remembered item, once the source that
// holds it has loaded; an item no longer in the tree is still reported.
void SpaceOutline::openTargetFile(const std::shared_ptr<FolderModel>& root,
                                  const SectionModel& section,
                                  const std::shared_ptr<FileModel>& file) {
    QUrl target;
    if (file) {
        target = file->url();
    } else if (willLoadFile_ && !holdsRememberedItem_) {
        target = QUrl::fromLocalFile(*willLoadFile_);
    } else {
        return;
    }
    // This runs for each source that loads. One that does not hold the target returns here and
    // leaves the remembered item or new file to another source.
    if (!liesIn(standardizedPath(target), standardizedPath(sectionURL(section)))) {
        return;
    }
    TreeItem item;
    bool hasRow = true;
    // A folder counts as a target only when it is a kanban package; a plain folder falls through
    // to the file lookup.
    if (const auto folder = root->findFolder(target); folder && isKanbanPackage(*folder)) {
        item = folder;
    } else if (const auto found = root->findFile(target)) {
        item = found;
    } else {
        // This model stands for a path without a row, so nothing is selected and no rename begins,
        // but the delegate still receives the item.
        item = FileModel::create(target);
        hasRow = false;
    }
    if (hasRow) {
        // rowOf() sees only rows whose parents are open. When the item lies in a closed folder,
        // revealRow() opens the way down to it.
        QModelIndex row = rowOf(treeItemObject(item));
        if (!row.isValid()) {
            row = revealRow(target);
        }
        if (row.isValid()) {
            selectOnly(row);
        }
    }
    // Used up in either case: a new file that opens also takes the place of the remembered item,
    // which will not open over it later.
    willLoadFile_.reset();
    if (file) {
        unshownFile_.reset();
    }
    // The delegate is called directly, because selectOnly() marks the selection as the outline's
    // own and selectionDidChange() then reports no chosen row.
    if (delegate_) {
        delegate_->spaceOutlineDidSelectItem(*this, item);
        delegate_->spaceOutlineFocusItem(*this, item);
    }
    if (hasRow) {
        beginPendingRename();
    }
}

// From now until reopenRememberedItem(), sources that load leave the remembered item unopened. A
// newly made file still opens.
void SpaceOutline::holdRememberedItem() {
    holdsRememberedItem_ = true;
}

// Ends the hold and opens the given item in place of the remembered one. The result is false when
// no item is given or the remembered one is already used up, for example because the person chose
// a row in the meantime. It is true once the item has been opened, left to its source or handed to
// restoreRecentItem().
bool SpaceOutline::reopenRememberedItem(const std::optional<QString>& item) {
    holdsRememberedItem_ = false;
    if (!willLoadFile_ || !item) {
        return false;
    }
    willLoadFile_ = item;
    const QString path = standardizedPath(QUrl::fromLocalFile(*item));
    for (const auto& section : orderedSections()) {
        if (liesIn(path, standardizedPath(sectionURL(*section)))) {
            // A source that has not loaded yet has no root here. The item then opens from its
            // sourceDidLoad(), since willLoadFile_ is set and no longer held.
            if (const auto root = sourceContents_.value(section->id()).root) {
                openTargetFile(root, *section, nullptr);
            }
            return true;
        }
    }
    // Reached when the path lies in none of the sources.
    restoreRecentItem(*item);
    return true;
}

void SpaceOutline::revealCreatedFolder(const std::shared_ptr<FolderModel>& root,
                                       const SectionModel& section, const QUrl& folderURL) {
    if (!liesIn(standardizedPath(folderURL), standardizedPath(sectionURL(section)))) {
        return;
    }
    const auto folder = root->findFolder(folderURL);
    const QModelIndex row = folder ? rowOf(folder.get()) : QModelIndex();
    // The folder is unknown to this tree or its row is hidden in a closed folder.
    // unshownFolderURL_ stays set, so a newer update that starts before this round is complete
    // takes it along.
    if (!row.isValid()) {
        return;
    }
    unshownFolderURL_.reset();
    selectOnly(row);
    const bool renames = pendingRenameFileURL_ && standardizedPath(*pendingRenameFileURL_) ==
                                                      standardizedPath(folder->url());
    // A new board opens as its row is selected, as a new note does; a new
    // folder, which opens nothing, only goes into rename.
    if ((!renames || isKanbanPackage(*folder)) && delegate_) {
        delegate_->spaceOutlineDidSelectItem(*this, folder);
    }
    if (renames) {
        beginPendingRename();
    }
}

// Walks down in display order with indexBelow(), which passes over the children of closed rows. An
// empty model gives an invalid first index and so an empty list.
QModelIndexList SpaceOutline::visibleRows() const {
    QModelIndexList rows;
    for (QModelIndex row = model_->index(0, 0); row.isValid(); row = indexBelow(row)) {
        rows.append(row);
    }
    return rows;
}

// Compares model objects by address, so the object has to belong to the tree now shown; a model of
// the same path from an earlier load is not found. Section headers are passed over. The search is
// linear in the visible rows.
QModelIndex SpaceOutline::rowOf(const void* object) const {
    for (const QModelIndex& index : visibleRows()) {
        if (model_->kind(index) != SpaceOutlineModel::NodeKind::section &&
            treeItemObject(model_->item(index)) == object) {
            return index;
        }
    }
    return {};
}

// Finds a row by its path, even inside closed folders, and opens what lies above it. Unmanaged
// Files is searched first, then the sources that hold the path; Pinned is not searched. An invalid
// index means that no row has the path.
QModelIndex SpaceOutline::revealRow(const QUrl& url) {
    const QString path = standardizedPath(url);
    const auto pathOf = [this](const QModelIndex& index) {
        const auto identifier = selectionIdentifier(index);
        return identifier ? identifier->path : QString();
    };
    // The index is invalid while Unmanaged Files is not shown; the loop below then finds nothing
    // there and goes on to the next section.
    QList<QModelIndex> sections{model_->sectionIndex(QString(unmanagedSectionID))};
    for (const auto& section : orderedSections()) {
        if (liesIn(path, standardizedPath(sectionURL(*section)))) {
            sections.append(model_->sectionIndex(section->id()));
        }
    }
    for (const QModelIndex& section : sections) {
        // Down through the folders that hold the item, listing each.
        QModelIndexList opened;
        QModelIndex parent = section;
        QModelIndex found;
        // Goes down one level per pass: for /s/a/b.md it lists the source /s, then the folder
        // /s/a, and finds b.md there. When no child is the item or holds it, next stays invalid
        // and the loop ends.
        while (parent.isValid() && !found.isValid()) {
            opened.append(parent);
            model_->fetchMore(parent);
            QModelIndex next;
            for (int row = 0; row < model_->rowCount(parent); ++row) {
                const QModelIndex child = model_->index(row, 0, parent);
                const QString childPath = pathOf(child);
                if (childPath == path) {
                    found = child;
                } else if (model_->hasChildren(child) && liesIn(path, childPath)) {
                    next = child;
                }
            }
            parent = next;
        }
        if (!found.isValid()) {
            continue;
        }
        // Rows are opened only after a hit, so a search without one leaves the expansion as it
        // was. The list runs from the section downwards, so a parent opens before its child.
        for (const QModelIndex& row : opened) {
            if (isExpanded(row)) {
                continue;
            }
            // Marked open here, since a reload restoring state records
            // nothing; search results keep an expansion of their own.
            if (!isShowingSearchResults_) {
                if (const auto folder = model_->folder(row)) {
                    folder->expand(true);
                    noteFolderExpansionChoice(*folder, true);
                } else if (model_->section(row)->id() != unmanagedSectionID) {
                    setSourceExpanded(model_->section(row)->id(), true);
                }
            }
            expand(row);
        }
        return found;
    }
    return {};
}

// Starts the record from the saved state, so that the save at the end of the round writes back
// what was there together with the choices made meanwhile. It replaces the record of a round still
// running, which then saves nothing.
void SpaceOutline::beginSourceStateRebuild(qint64 generation,
                                           const QList<std::shared_ptr<SectionModel>>& sections) {
    SourceStateRebuild rebuild;
    rebuild.generation = generation;
    for (const auto& section : sections) {
        rebuild.sourceExpansion.insert(
            section->id(), ApplicationStateStore::isSourceExpanded(section->id(), true));
        rebuild.pendingSourceIDs.insert(section->id());
    }
    rebuild.sourceExpansion.insert(
        QString(pinnedSectionID),
        ApplicationStateStore::isSourceExpanded(QString(pinnedSectionID), true));
    sourceStateRebuild_ = std::move(rebuild);
}

void SpaceOutline::noteSourceLoaded(const QString& sectionID,
                                    const std::shared_ptr<FolderModel>& root, qint64 generation) {
    if (!sourceStateRebuild_ || sourceStateRebuild_->generation != generation) {
        return;
    }
    if (root) {
        sourceStateRebuild_->folderExpansion.insert(expandedFolderPaths(*root));
    }
    sourceStateRebuild_->pendingSourceIDs.remove(sectionID);
    // The last source to answer saves the state and ends the round. What is still unshown is given
    // up here, as no answer is left that could show it.
    if (sourceStateRebuild_->pendingSourceIDs.isEmpty()) {
        ApplicationStateStore::saveSourceState(sourceStateRebuild_->sourceExpansion,
                                               sourceStateRebuild_->folderExpansionToSave());
        sourceStateRebuild_.reset();
        unshownMove_.reset();
        unshownFile_.reset();
        unshownFolderURL_.reset();
    }
}

// A collapsed folder hides its descendants, so they are not listed either.
QHash<QString, bool> SpaceOutline::expandedFolderPaths(const FolderModel& folder) {
    QHash<QString, bool> paths;
    for (const TreeItem& item : folder.items()) {
        const auto* child = std::get_if<std::shared_ptr<FolderModel>>(&item);
        if (!child || isKanbanPackage(**child) || !(*child)->isExpanded()) {
            continue;
        }
        // The keys are whole standardized paths, so the maps of different folders and sources can
        // be merged into one.
        paths.insert(standardizedPath((*child)->url()), true);
        paths.insert(expandedFolderPaths(**child));
    }
    return paths;
}

// Records that a row was opened, in a place that depends on the row. Search results, folders under
// Pinned and folders under a source are kept apart, so opening a pinned folder does not open its
// row under the source. Unmanaged Files is not recorded, since rebuildRows() opens it each time.
void SpaceOutline::itemExpanded(const QModelIndex& index) {
    if (isReloading_ || suppressExpansionStateSave_) {
        return;
    }
    if (isShowingSearchResults_) {
        recordSearchExpansion(index, true);
        return;
    }
    if (model_->kind(index) == SpaceOutlineModel::NodeKind::section) {
        const QString id = model_->section(index)->id();
        if (id != unmanagedSectionID) {
            setSourceExpanded(id, true);
        }
        return;
    }
    const auto folder = model_->folder(index);
    if (!folder) {
        return;
    }
    if (isInPinnedSection(index)) {
        expandedPinnedFolderPaths_.insert(standardizedPath(folder->url()));
    } else {
        folder->expand(true);
        noteFolderExpansionChoice(*folder, true);
    }
}

void SpaceOutline::setSourceExpanded(const QString& sectionID, bool expanded) {
    ApplicationStateStore::setSourceExpanded(expanded, sectionID);
    // While a round is running its record needs the choice too; otherwise the save at the end
    // would write back the value read when the round began.
    if (sourceStateRebuild_) {
        sourceStateRebuild_->chooseSourceExpanded(sectionID, expanded);
    }
}

void SpaceOutline::noteFolderExpansionChoice(const FolderModel& folder, bool expanded) {
    if (sourceStateRebuild_) {
        sourceStateRebuild_->chooseFolderExpanded(standardizedPath(folder.url()), expanded);
    }
}

// Takes back what itemExpanded() records, with the same division by kind of row and the same
// silence while the outline itself changes rows.
void SpaceOutline::itemCollapsed(const QModelIndex& index) {
    if (isReloading_ || suppressExpansionStateSave_) {
        return;
    }
    if (isShowingSearchResults_) {
        recordSearchExpansion(index, false);
        return;
    }
    if (model_->kind(index) == SpaceOutlineModel::NodeKind::section) {
        const QString id = model_->section(index)->id();
        if (id != unmanagedSectionID) {
            setSourceExpanded(id, false);
        }
        return;
    }
    const auto folder = model_->folder(index);
    if (!folder) {
        return;
    }
    const QString path = standardizedPath(folder->url());
    if (isInPinnedSection(index)) {
        expandedPinnedFolderPaths_.remove(path);
    } else {
        // Only the folder's own path is taken out, so entries for folders inside it stay in the
        // map. The changed map is set and then written in a separate step.
        auto expansion = FolderModel::folderExpansion();
        expansion.remove(path);
        FolderModel::setFolderExpansion(std::move(expansion));
        FolderModel::persistExpansionState();
        noteFolderExpansionChoice(*folder, false);
    }
}

// A user's single choice of a row opens it at once: a row that becomes the
// only selected one. Rows added to a larger selection (shift- or ctrl-click)
// open nothing, and neither do selections the outline makes itself. An
// emptied selection closes the open item, except while restoring state.
void SpaceOutline::selectionDidChange(const QItemSelection& selected) {
    if (isReloading_ || !delegate_) {
        return;
    }
    // A change outside a reload makes the identifiers of vanished rows obsolete; a later move must
    // not add them to the new selection.
    vanishedSelection_.clear();
    const QModelIndexList rows = selectionModel()->selectedRows();
    // selected holds only rows that were newly added. A plain click on one row of three adds none,
    // so the flag from selectionCommand() shows that the click cleared the others. A ctrl-click
    // that takes away one of two rows also leaves a single row, but clears nothing and so opens
    // nothing.
    const bool chosenAlone =
        rows.size() == 1 && (selected.contains(rows.first()) || lastCommandClearedSelection_);
    if (!isSelectingRows_ && chosenAlone) {
        reportChosen(rows.first());
    }
    // This test does not look at isSelectingRows_, so a selection that the outline itself empties
    // outside a reload is reported too, unless suppressDeselectClose_ is set.
    if (!suppressDeselectClose_ && rows.isEmpty()) {
        delegate_->spaceOutlineDidClearSelection(*this);
    }
}

void SpaceOutline::reportChosen(const QModelIndex& row) {
    if (!delegate_) {
        return;
    }
    // What the person chose now wins over the remembered item still waiting
    // for its source.
    willLoadFile_.reset();
    switch (model_->kind(row)) {
    case SpaceOutlineModel::NodeKind::match: {
        const auto match = model_->matchItem(row);
        // The item is reported before the match, so the delegate knows the note or board by the
        // time it is told which place in it to show.
        delegate_->spaceOutlineDidSelectItem(*this, match->item);
        delegate_->spaceOutlineDidSelectMatch(*this, match->match, match->url);
        break;
    }
    case SpaceOutlineModel::NodeKind::folder:
    case SpaceOutlineModel::NodeKind::file:
        delegate_->spaceOutlineDidSelectItem(*this, model_->item(row));
        break;
    // Headers and the summary have nothing to open, but choosing one has still dropped the
    // remembered item above.
    case SpaceOutlineModel::NodeKind::section:
    case SpaceOutlineModel::NodeKind::summary:
        break;
    }
}

// Selects rows without opening one, as selectionDidChange() checks the flag. The current index
// stays where it was, unlike in selectOnly(). The flag's old value is put back, so that calls can
// be nested.
void SpaceOutline::selectRows(const QItemSelection& rows) {
    const bool wasSelecting = std::exchange(isSelectingRows_, true);
    selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    isSelectingRows_ = wasSelecting;
}

// Makes the row both current and the only selected one, and scrolls to it, without opening it. A
// caller that wants it opened tells the delegate itself, as openTargetFile() does.
void SpaceOutline::selectOnly(const QModelIndex& row) {
    const bool wasSelecting = std::exchange(isSelectingRows_, true);
    selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    isSelectingRows_ = wasSelecting;
    scrollTo(row);
}

// The lowest obscuredBottomHeight_ pixels of the viewport are covered, which the base class does
// not know. It scrolls first; a row that then lies under the cover is moved up from there. Hints
// other than EnsureVisible keep the base behaviour.
void SpaceOutline::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QTreeView::scrollTo(index, hint);
    if (hint != EnsureVisible || obscuredBottomHeight_ <= 0 || !index.isValid()) {
        return;
    }
    const QRect row = visualRect(index);
    const int shownBottom = viewport()->height() - obscuredBottomHeight_;
    // With a viewport 400 high and 60 of it covered, shownBottom is 340. A row from 370 to 393
    // moves up by min(393 - 340 + 1, 370) = 54 and ends at 339, just above the cover. The scroll
    // bar counts in pixels because the constructor sets ScrollPerPixel.
    if (row.isValid() && row.bottom() >= shownBottom && row.top() > 0) {
        // As far as the row's top allows, so a row taller than the shown part
        // keeps its top in view.
        verticalScrollBar()->setValue(verticalScrollBar()->value() +
                                      std::min(row.bottom() - shownBottom + 1, row.top()));
    }
}

// Besides choosing the command, this leaves notes for later: whether the command clears the
// selection, which selectionDidChange() reads, and which section header was chosen last.
QItemSelectionModel::SelectionFlags SpaceOutline::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const {
    const bool isMouse = event && (event->type() == QEvent::MouseButtonPress ||
                                   event->type() == QEvent::MouseButtonRelease ||
                                   event->type() == QEvent::MouseButtonDblClick);
    // A right-button press only opens the context menu: the selection, and
    // the item it opened, stay; the menu's commands act on the clicked row.
    if (isMouse && static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton) {
        lastCommandClearedSelection_ = false;
        return QItemSelectionModel::NoUpdate;
    }
    // Calls without an event, or with one that is neither mouse nor key press, leave the chosen
    // header alone. It is kept as a persistent index, which follows its row through changes and
    // turns invalid when the row goes.
    if (index.isValid() && event && (isMouse || event->type() == QEvent::KeyPress)) {
        const bool isHeading = model_->kind(index) == SpaceOutlineModel::NodeKind::section;
        chosenHeading_ = isHeading ? QPersistentModelIndex(index) : QPersistentModelIndex();
    }
    // Comes after the header was noted, so a header counts as chosen even if its row cannot be
    // selected.
    if (index.isValid() && !(model_->flags(index) & Qt::ItemIsSelectable)) {
        return QItemSelectionModel::NoUpdate;
    }
    const auto command = QTreeView::selectionCommand(index, event);
    // A plain click on a row of a larger selection keeps the selection until
    // the button is released, and then chooses that row alone.
    lastCommandClearedSelection_ = command.testFlag(QItemSelectionModel::Clear);
    return command;
}

void SpaceOutline::settingsDidChange(const Notification& notification) {
    const QString key = notification.userInfo.value(QString(notifications::settingKey)).toString();
    if (key != Settings::ChangedSetting::interfaceFontFamily &&
        key != Settings::ChangedSetting::interfaceBaseFontSize) {
        return;
    }
    const QVariant scale = notification.userInfo.value(QString(notifications::fontSizeScaleKey));
    // Inside another window the outline does not set the font itself. It does so only when it is a
    // window of its own, at scale 1.0 if the notification names no other.
    if (!window() || window() == this) {
        applyInterfaceFont(this, scale.isValid() ? scale.toDouble() : 1.0);
    }
    // Rows are measured again from the new base size.
    scheduleDelayedItemsLayout();
    // Carries out the layout just scheduled instead of waiting for the event loop, so the new row
    // heights hold when this method returns.
    executeDelayedItemsLayout();
    viewport()->update();
}

void SpaceOutline::fileLoadingChanged() {
    // The timer runs only while something is loading. A running timer is not started again, since
    // that would restart its interval, and frequent notifications could then keep it from ticking.
    if (FileModel::loadingPaths().isEmpty()) {
        spinnerTimer_->stop();
    } else if (!spinnerTimer_->isActive()) {
        spinnerTimer_->start();
    }
    // Draws once more even when the timer has just stopped; with no further tick to do it, the
    // last indicator would otherwise stay on screen.
    viewport()->update();
}

} // namespace quillmar
