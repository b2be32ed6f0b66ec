#include "sidebar/outline/SpaceOutline.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "sidebar/outline/OutlineItemKind.h"
#include "sidebar/outline/SpaceOutlineDelegate.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "sidebar/outline/SpaceOutlineRowDelegate.h"
#include "storage/ApplicationStateStore.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/ItemNames.h"
#include "storage/Notifications.h"
#include "storage/SectionModel.h"
#include "storage/Settings.h"
#include "storage/SourceService.h"
#include "storage/SystemService.h"
#include "theme/InterfaceFonts.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPointer>
#include <QTimer>

namespace quillmar {

namespace {

// The loading indicator turns one spoke per tick.
constexpr int spinnerIntervalMs = 80;

std::shared_ptr<SectionModel> makeSpecialSection(const QString& id, const QString& name) {
    return std::make_shared<SectionModel>(id, name, QString(), std::nullopt, false);
}

const void* objectOf(const TreeItem& item) {
    return std::visit([](const auto& pointer) -> const void* { return pointer.get(); }, item);
}

// The file is the source's folder or lies inside it.
bool liesIn(const QString& path, const QString& folderPath) {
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
    , spinnerTimer_(new QTimer(this)) {
    if (!sections_) {
        sections_ = [] { return SourceService::shared().orderedSections(); };
    }
    setModel(model_);
    setItemDelegate(rowDelegate_);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    // The sidebar behind the outline shows through.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    connect(this, &QTreeView::expanded, this, &SpaceOutline::itemExpanded);
    connect(this, &QTreeView::collapsed, this, &SpaceOutline::itemCollapsed);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) { selectionDidChange(selected); });
    spinnerTimer_->setInterval(spinnerIntervalMs);
    connect(spinnerTimer_, &QTimer::timeout, this, [this] {
        rowDelegate_->setSpinnerPhase(++spinnerPhase_);
        viewport()->update();
    });
}

SpaceOutline::~SpaceOutline() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

void SpaceOutline::setUp() {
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
    willLoadFile_ = UserDefaults::standard()->stringForKey(QString(Settings::Key::recentItem));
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
    return sourceContents_.value(sectionID).items;
}

void SpaceOutline::setUnmanagedItems(QList<TreeItem> items) {
    unmanagedItems_ = std::move(items);
    reloadKeepingState();
}

// Pinned and Unmanaged Files only when they have entries, then the sources.
void SpaceOutline::reloadKeepingState() {
    const auto selection = selectionSnapshot();
    const auto scroll = captureScrollPosition();
    const bool wasReloading = std::exchange(isReloading_, true);
    setUpdatesEnabled(false);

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

    setUpdatesEnabled(true);
    restoreSelection(selection, std::nullopt);
    restoreScrollPosition(scroll, std::nullopt);
    isReloading_ = wasReloading;
}

void SpaceOutline::expandRow(const QModelIndex& index) {
    model_->fetchMore(index);
    expand(index);
}

// Expands every child folder that counts as expanded, and inside it the same.
void SpaceOutline::restoreFolderExpansion(const QModelIndex& folderRow) {
    for (int row = 0; row < model_->rowCount(folderRow); ++row) {
        const QModelIndex child = model_->index(row, 0, folderRow);
        const auto folder = model_->folder(child);
        if (folder && !isKanbanPackage(*folder) && folder->isExpanded()) {
            expandRow(child);
            restoreFolderExpansion(child);
        }
    }
}

void SpaceOutline::updateSourceList(const Notification* notification) {
    Move move;
    std::shared_ptr<FileModel> file;
    std::optional<QUrl> folderURL;
    if (notification) {
        const QVariant from = notification->userInfo.value(QString(notifications::sourceURLKey));
        const QVariant to = notification->userInfo.value(QString(notifications::destinationURLKey));
        if (from.canConvert<QUrl>() && to.canConvert<QUrl>() && from.toUrl().isValid() &&
            to.toUrl().isValid()) {
            move = std::pair(from.toUrl(), to.toUrl());
        }
        if (auto* createdFile = notification->object.value<FileModel*>()) {
            file = createdFile->shared_from_this();
        }
        auto* createdFolder = notification->object.value<FolderModel*>();
        if (createdFolder && (!move || selectionModel()->selectedIndexes().isEmpty())) {
            folderURL = createdFolder->url();
        }
    }
    if (move && delegate_) {
        delegate_->spaceOutlineDidMoveItem(*this, move->first, move->second);
    }
    const qint64 generation = ++sourceReloadGeneration_;
    const auto sections = orderedSections();
    beginSourceStateRebuild(generation, sections);
    if (!move) {
        reloadKeepingState();
    }
    for (const auto& section : sections) {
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
    if (generation != sourceReloadGeneration_) {
        return;
    }
    const auto selection = selectionSnapshot();
    const auto scroll = captureScrollPosition();
    const bool wasReloading = std::exchange(isReloading_, true);
    if (root) {
        sourceContents_[section->id()] = {root, root->items()};
        model_->setSectionItems(section->id(), root->items());
        const QModelIndex row = model_->sectionIndex(section->id());
        if (ApplicationStateStore::isSourceExpanded(section->id(), true)) {
            expand(row);
        }
        restoreFolderExpansion(row);
    }
    restoreSelection(selection, move);
    restoreScrollPosition(scroll, move);
    if (root) {
        openTargetFile(root, *section, file);
        if (folderURL) {
            revealCreatedFolder(root, *section, *folderURL);
        }
    }
    noteSourceLoaded(section->id(), root, generation);
    isReloading_ = wasReloading;
}

// Opens the created file, else the remembered item, once the source that
// holds it has loaded; an item no longer in the tree is still reported.
void SpaceOutline::openTargetFile(const std::shared_ptr<FolderModel>& root,
                                  const SectionModel& section,
                                  const std::shared_ptr<FileModel>& file) {
    QUrl target;
    if (file) {
        target = file->url();
    } else if (willLoadFile_) {
        target = QUrl::fromLocalFile(*willLoadFile_);
    } else {
        return;
    }
    if (!liesIn(standardizedPath(target), standardizedPath(sectionURL(section)))) {
        return;
    }
    TreeItem item;
    bool hasRow = true;
    if (const auto folder = root->findFolder(target); folder && isKanbanPackage(*folder)) {
        item = folder;
    } else if (const auto found = root->findFile(target)) {
        item = found;
    } else {
        item = FileModel::create(target);
        hasRow = false;
    }
    if (hasRow) {
        if (const QModelIndex row = rowOf(objectOf(item)); row.isValid()) {
            selectionModel()->select(row, QItemSelectionModel::ClearAndSelect);
            setCurrentIndex(row);
        }
    }
    willLoadFile_.reset();
    if (delegate_) {
        delegate_->spaceOutlineDidSelectItem(*this, item);
        delegate_->spaceOutlineFocusItem(*this, item);
    }
}

void SpaceOutline::revealCreatedFolder(const std::shared_ptr<FolderModel>& root,
                                       const SectionModel& section, const QUrl& folderURL) {
    if (!standardizedPath(folderURL).startsWith(standardizedPath(sectionURL(section)))) {
        return;
    }
    const auto folder = root->findFolder(folderURL);
    const QModelIndex row = folder ? rowOf(folder.get()) : QModelIndex();
    if (!row.isValid()) {
        return;
    }
    selectionModel()->select(row, QItemSelectionModel::ClearAndSelect);
    if (delegate_) {
        delegate_->spaceOutlineDidSelectItem(*this, folder);
    }
}

QModelIndex SpaceOutline::rowOf(const void* object) const {
    for (const QModelIndex& index : model_->allIndexes()) {
        if (model_->kind(index) != SpaceOutlineModel::NodeKind::section &&
            objectOf(model_->item(index)) == object) {
            return index;
        }
    }
    return {};
}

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
    if (sourceStateRebuild_->pendingSourceIDs.isEmpty()) {
        ApplicationStateStore::saveSourceState(sourceStateRebuild_->sourceExpansion,
                                               sourceStateRebuild_->folderExpansion);
        sourceStateRebuild_.reset();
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
        paths.insert(standardizedPath((*child)->url()), true);
        paths.insert(expandedFolderPaths(**child));
    }
    return paths;
}

void SpaceOutline::itemExpanded(const QModelIndex& index) {
    if (isReloading_ || suppressExpansionStateSave_) {
        return;
    }
    if (model_->kind(index) == SpaceOutlineModel::NodeKind::section) {
        const QString id = model_->section(index)->id();
        if (id != unmanagedSectionID) {
            ApplicationStateStore::setSourceExpanded(true, id);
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
    }
}

void SpaceOutline::itemCollapsed(const QModelIndex& index) {
    if (isReloading_ || suppressExpansionStateSave_) {
        return;
    }
    if (model_->kind(index) == SpaceOutlineModel::NodeKind::section) {
        const QString id = model_->section(index)->id();
        if (id != unmanagedSectionID) {
            ApplicationStateStore::setSourceExpanded(false, id);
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
        auto expansion = FolderModel::folderExpansion();
        expansion.remove(path);
        FolderModel::setFolderExpansion(std::move(expansion));
        FolderModel::persistExpansionState();
    }
}

// A user's choice of a file or folder row opens it at once; an emptied
// selection closes the open item. Changes made while restoring state
// report nothing.
void SpaceOutline::selectionDidChange(const QItemSelection& selected) {
    if (isReloading_) {
        return;
    }
    if (delegate_) {
        for (const QModelIndex& index : selected.indexes()) {
            if (model_->kind(index) != SpaceOutlineModel::NodeKind::section) {
                delegate_->spaceOutlineDidSelectItem(*this, model_->item(index));
            }
        }
    }
    if (!suppressDeselectClose_ && selectionModel()->selectedIndexes().isEmpty() && delegate_) {
        delegate_->spaceOutlineDidClearSelection(*this);
    }
}

QItemSelectionModel::SelectionFlags SpaceOutline::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const {
    if (index.isValid() && !(model_->flags(index) & Qt::ItemIsSelectable)) {
        return QItemSelectionModel::NoUpdate;
    }
    return QTreeView::selectionCommand(index, event);
}

void SpaceOutline::settingsDidChange(const Notification& notification) {
    const QString key = notification.userInfo.value(QString(notifications::settingKey)).toString();
    if (key != Settings::ChangedSetting::interfaceFontFamily &&
        key != Settings::ChangedSetting::interfaceBaseFontSize) {
        return;
    }
    const QVariant scale = notification.userInfo.value(QString(notifications::fontSizeScaleKey));
    if (!window() || window() == this) {
        applyInterfaceFont(this, scale.isValid() ? scale.toDouble() : 1.0);
    }
    // Rows are measured again from the new base size.
    scheduleDelayedItemsLayout();
    executeDelayedItemsLayout();
    viewport()->update();
}

void SpaceOutline::fileLoadingChanged() {
    if (FileModel::loadingPaths().isEmpty()) {
        spinnerTimer_->stop();
    } else if (!spinnerTimer_->isActive()) {
        spinnerTimer_->start();
    }
    viewport()->update();
}

} // namespace quillmar
