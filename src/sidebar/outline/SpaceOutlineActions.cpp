/*
 * Turns the person's commands on outline rows into work on files and folders, and lets the
 * application open or reveal an item by URL. A command first settles on a row, a clicked one ahead
 * of the selection, and then works on the model object behind it. Creating and trashing end in a
 * source-list notification. Creation first leaves the new item's URL in pendingRenameFileURL_, and
 * beginPendingRename() starts the rename once a model for that URL can be found. Opening,
 * restoring and revealing all finish in select(), which moves the selection and then tells the
 * delegate.
 */
#include "platform/core/NotificationCenter.h"
#include "sidebar/outline/OutlineItemKind.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineDelegate.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/ApplicationStateStore.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/ItemNames.h"
#include "storage/Notifications.h"
#include "storage/SectionModel.h"
#include "storage/SystemService.h"
#include "theme/EmojiChooser.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>

// The commands on the outline's items: create, trash, remove from Unmanaged
// Files, show in the file manager, rename, emoji; and the operations through
// which the application opens, restores and reveals items.

namespace quillmar {

namespace {

// Works on the path text alone, so the item need not exist: "/notes/a.md" gives "/notes".
QUrl parentFolderURL(const QUrl& url) {
    return QUrl::fromLocalFile(QFileInfo(standardizedPath(url)).path());
}

// Chat leaves the switch and takes the final return, so "llm" is also the result for a value
// outside the enum.
QString pathExtension(SpaceOutline::NewFileKind kind) {
    switch (kind) {
    case SpaceOutline::NewFileKind::note:
        return QStringLiteral("md");
    case SpaceOutline::NewFileKind::board:
        return QStringLiteral("board");
    case SpaceOutline::NewFileKind::kanban:
        return QStringLiteral("kanban");
    case SpaceOutline::NewFileKind::chat:
        break;
    }
    return QStringLiteral("llm");
}

QString displayNameOf(const TreeItem& item) {
    return std::visit([](const auto& model) { return model->displayName(); }, item);
}

// Files whose saves are pending must not bring a trashed folder's notes back.
void stopSavingFilesBelow(const FolderModel& folder) {
    // Folders are walked recursively, but a child folder that is not loaded is skipped together
    // with everything below it.
    for (const TreeItem& item : folder.items()) {
        if (const auto* file = std::get_if<std::shared_ptr<FileModel>>(&item)) {
            (*file)->setWillNotSave(true);
        } else if (const auto& child = std::get<std::shared_ptr<FolderModel>>(item);
                   child->isLoaded()) {
            stopSavingFilesBelow(*child);
        }
    }
}

// Without an argument the notification names no item, which is how trashing uses it. The creating
// commands pass a raw pointer, and their local shared pointer keeps the model alive while the post
// runs.
void postSourceListUpdated(const QVariant& object = {}) {
    NotificationCenter::defaultCenter().post(QString(notifications::sourceListUpdated), object);
}

} // namespace

QModelIndex SpaceOutline::selectedRow() const {
    // The current row counts only while it is selected too, because the current index can rest on
    // a row outside the selection. Otherwise the first selected row stands in, which need not be
    // the topmost. The result is invalid when nothing is selected.
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectionModel()->isSelected(current)) {
        return current;
    }
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

// A clicked row wins even when it lies outside the selection, so a command given on a row acts on
// that row.
QModelIndex SpaceOutline::targetRow() const {
    return clickedRow_.isValid() ? QModelIndex(clickedRow_) : selectedRow();
}

// A heading cannot be selected, but the one the person clicked or moved to
// carries the focus frame: new items go into that source.
QModelIndex SpaceOutline::newItemRow() const {
    // The heading counts only while it is still the current index and no row was clicked. Once the
    // current index moves elsewhere, the usual target applies again.
    if (!clickedRow_.isValid() && chosenHeading_.isValid() && chosenHeading_ == currentIndex()) {
        return chosenHeading_;
    }
    return targetRow();
}

// Looks the source up again by id in the present list, so callers must expect null for a source
// that is no longer there.
std::shared_ptr<SectionModel> SpaceOutline::sourceSection(const QString& id) const {
    for (const auto& section : orderedSections()) {
        if (section->id() == id) {
            return section;
        }
    }
    return nullptr;
}

std::shared_ptr<FolderModel>
SpaceOutline::sourceRoot(const std::shared_ptr<SectionModel>& section) const {
    // An id without an entry yields a default value whose root is null, and the section's own root
    // folder is used instead.
    const auto root = sourceContents_.value(section->id()).root;
    return root ? root : section->rootFolder();
}

// The folder that holds an item: a source's root folder when that holds it.
std::shared_ptr<FolderModel> SpaceOutline::enclosingFolder(const QUrl& url) const {
    // Only a direct parent matches a source. With a source at /notes, /notes/a.md gives that
    // source's root, while /notes/work/b.md gives a newly created model for /notes/work, not the
    // object the tree may already hold.
    const QUrl parent = parentFolderURL(url);
    const QString parentPath = standardizedPath(parent);
    for (const auto& section : orderedSections()) {
        if (standardizedPath(QUrl::fromLocalFile(section->path())) == parentPath) {
            return sourceRoot(section);
        }
    }
    return FolderModel::create(parent, {}, false, false);
}

// A new item goes into the folder of the row: a source's root folder, a
// folder itself, or the folder that holds a file or a kanban package. The
// folder is marked expanded so that the new item gets a row to rename in.
std::shared_ptr<FolderModel> SpaceOutline::creationTarget(const QModelIndex& row) {
    std::shared_ptr<FolderModel> target;
    // The row must be valid. Null means that nothing can be created there: the row is a summary or
    // a search match, or its source is gone.
    switch (model_->kind(row)) {
    case SpaceOutlineModel::NodeKind::section: {
        const auto section = sourceSection(model_->section(row)->id());
        if (!section) {
            return nullptr;
        }
        // A source is opened by its id, not through its root folder, which is why root folders are
        // also left out of the expand() call at the end.
        setSourceExpanded(section->id(), true);
        return sourceRoot(section);
    }
    case SpaceOutlineModel::NodeKind::folder: {
        const auto folder = model_->folder(row);
        // A kanban package is a folder on disk but counts as one item here, so the new item goes
        // beside it and not inside.
        target = isKanbanPackage(*folder) ? enclosingFolder(folder->url()) : folder;
        break;
    }
    case SpaceOutlineModel::NodeKind::file:
        target = enclosingFolder(model_->file(row)->url());
        break;
    case SpaceOutlineModel::NodeKind::summary:
    case SpaceOutlineModel::NodeKind::match:
        return nullptr;
    }
    if (!target->isRoot()) {
        target->expand(true);
    }
    return target;
}

// Unlike addNewFile(), this does nothing without a target row; there is no fallback to the first
// source.
void SpaceOutline::addNewFolder() {
    const QModelIndex row = newItemRow();
    if (!row.isValid()) {
        return;
    }
    const auto target = creationTarget(row);
    if (!target) {
        return;
    }
    const auto folder = SystemService::createFolder(*target);
    folder->expand(true);
    // Set before the notification goes out, so that whatever reacts to it already finds the URL to
    // rename.
    pendingRenameFileURL_ = folder->url();
    postSourceListUpdated(QVariant::fromValue(folder.get()));
}

void SpaceOutline::addNewFile(NewFileKind kind) {
    const QModelIndex row = newItemRow();
    std::shared_ptr<FolderModel> target;
    if (row.isValid()) {
        target = creationTarget(row);
    } else if (const auto sections = orderedSections(); !sections.isEmpty()) {
        // With no row to go by, the file goes into the first source in display order, which is
        // opened so that the new row can show. With no sources at all, nothing is created.
        setSourceExpanded(sections.first()->id(), true);
        target = sourceRoot(sections.first());
    }
    if (target) {
        createFile(*target, kind);
    }
}

// A new note or board opens for renaming; a new chat keeps its name.
void SpaceOutline::createFile(const FolderModel& folder, NewFileKind kind) {
    if (kind == NewFileKind::kanban) {
        // A kanban is made by its own service call and returns early: it has no single file to
        // save and no extension to choose.
        const auto board = SystemService::createKanbanIn(folder);
        pendingRenameFileURL_ = board->url();
        postSourceListUpdated(QVariant::fromValue(board.get()));
        return;
    }
    const auto file = SystemService::newFileModel(folder, pathExtension(kind));
    if (kind == NewFileKind::note) {
        pendingRenameFileURL_ = file->url();
    } else {
        // Clears a rename still waiting from an earlier creation, which would otherwise start when
        // the list updates for this file. Of all the kinds, only note and kanban leave a URL here.
        pendingRenameFileURL_.reset();
    }
    static_cast<void>(file->save());
    postSourceListUpdated(QVariant::fromValue(file.get()));
}

void SpaceOutline::trashItems() {
    const QModelIndex target = targetRow();
    if (!target.isValid()) {
        return;
    }
    QModelIndexList rows = selectionModel()->selectedRows();
    // The whole selection is trashed only when the clicked row belongs to it. With rows 2, 3 and 4
    // selected, a click on 3 takes all three, while a click on 7 takes row 7 alone.
    const bool inSelection = clickedRow_.isValid() && selectionModel()->isSelected(clickedRow_);
    if (inSelection) {
        // selectedRows() promises no visual order, so the rows are sorted by their position on
        // screen and handled from top to bottom.
        std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
            return visualRect(a).top() < visualRect(b).top();
        });
    } else {
        rows = {target};
    }
    // The models are collected before the selection or the tree changes. Row indexes may not
    // outlive a rebuild, but these shared pointers do. Root folders and rows with neither a file
    // nor a folder are left out.
    QList<TreeItem> items;
    for (const QModelIndex& row : rows) {
        const auto folder = model_->folder(row);
        if ((folder && !folder->isRoot()) || model_->file(row)) {
            items.append(model_->item(row));
        }
    }
    // A single item goes without a question; two or more ask first, with the count. Declining
    // leaves the selection as it was.
    if (items.isEmpty() || (items.size() > 1 && !confirmTrash(int(items.size())))) {
        return;
    }
    if (inSelection) {
        // The flag is up only while the selection is emptied. Its former value is put back instead
        // of false, so a caller that had already raised it keeps it raised.
        const bool wasSuppressing = std::exchange(suppressDeselectClose_, true);
        selectRows({});
        suppressDeselectClose_ = wasSuppressing;
    }
    bool trashedAny = false;
    for (const TreeItem& item : items) {
        const QUrl url = std::visit([](const auto& model) { return model->url(); }, item);
        // A failure is reported and the loop goes on. If the second of three items fails, the
        // other two are still trashed, the delegate hears of two, and one notification follows.
        if (!SystemService::removeFile(url)) {
            //: Alert title
            showError(tr("Error"),
                      //: Sidebar: a Trash move failed; %1 is the item's name
                      tr("Unable to move “%1” to Trash.").arg(displayNameOf(item)));
            continue;
        }
        trashedAny = true;
        if (const auto* file = std::get_if<std::shared_ptr<FileModel>>(&item)) {
            (*file)->setWillNotSave(true);
            const QString path = standardizedPath(url);
            // The file may also be listed under Unmanaged Files. Entries are compared by
            // standardized path, since the list can hold a different model object for the same
            // file.
            unmanagedItems_.removeIf([&path](const TreeItem& entry) {
                const auto* unmanaged = std::get_if<std::shared_ptr<FileModel>>(&entry);
                return unmanaged && standardizedPath((*unmanaged)->url()) == path;
            });
        } else {
            stopSavingFilesBelow(*std::get<std::shared_ptr<FolderModel>>(item));
        }
        if (delegate_) {
            delegate_->spaceOutlineDidTrashItem(*this, url);
        }
    }
    // Posted once after the loop, however many items went, and not at all if every move failed.
    if (trashedAny) {
        postSourceListUpdated();
    }
}

// Takes a file off the unmanaged list and leaves it on disk. A clicked row without a file falls
// back to the selected row, and a file that is not on the list is ignored.
void SpaceOutline::removeReference() {
    auto file = model_->file(clickedRow_);
    QModelIndex row = clickedRow_;
    if (!file) {
        row = selectedRow();
        file = model_->file(row);
    }
    if (!file || !unmanagedFile(file->url())) {
        return;
    }
    const QString path = standardizedPath(file->url());
    unmanagedItems_.removeIf([&path](const TreeItem& entry) {
        const auto* unmanaged = std::get_if<std::shared_ptr<FileModel>>(&entry);
        return unmanaged && standardizedPath((*unmanaged)->url()) == path;
    });
    if (row.isValid() && selectionModel()->isSelected(row)) {
        const bool wasSuppressing = std::exchange(suppressDeselectClose_, true);
        selectRows({});
        suppressDeselectClose_ = wasSuppressing;
    }
    // While a search is showing, the results are rebuilt, because a plain reload is meant for the
    // full tree. The local shared pointer keeps the model usable for the delegate call below,
    // after its list entry is gone.
    if (searchField_ && !searchField_->text().isEmpty()) {
        performSearch();
    } else {
        reloadKeepingState();
    }
    if (delegate_) {
        delegate_->spaceOutlineDidRemoveReference(*this, file->url());
    }
}

void SpaceOutline::showInFileManager() {
    const QModelIndex row = targetRow();
    QUrl url;
    if (const auto file = model_->file(row)) {
        url = file->url();
    } else if (const auto folder = model_->folder(row)) {
        url = folder->url();
    } else if (model_->kind(row) == SpaceOutlineModel::NodeKind::section) {
        if (const auto section = sourceSection(model_->section(row)->id())) {
            url = QUrl::fromLocalFile(section->path());
        }
    }
    // The URL stays empty for rows that stand for no place on disk and for a source that is no
    // longer listed; then nothing happens.
    if (!url.isEmpty()) {
        revealInFileManager(url);
    }
}

// A heading has no name to edit here, so the same command opens or closes it instead.
void SpaceOutline::renameNode(const QModelIndex& row) {
    if (!row.isValid()) {
        return;
    }
    switch (model_->kind(row)) {
    case SpaceOutlineModel::NodeKind::summary:
    case SpaceOutlineModel::NodeKind::match:
        return;
    case SpaceOutlineModel::NodeKind::section:
        toggleSection(row);
        return;
    case SpaceOutlineModel::NodeKind::folder:
    case SpaceOutlineModel::NodeKind::file:
        beginRename(model_->item(row));
        return;
    }
}

// An expanded source also loads its folder again, as a source update does.
void SpaceOutline::toggleSection(const QModelIndex& row) {
    if (isExpanded(row)) {
        collapse(row);
        return;
    }
    expand(row);
    const auto section = sourceSection(model_->section(row)->id());
    if (!section) {
        return;
    }
    // The generation is taken when the load starts and handed back with the result, so that
    // sourceDidLoad() can tell which reload it belongs to. The QPointer covers an outline
    // destroyed in the meantime, and the captured section stays alive until the callback has run.
    const qint64 generation = sourceReloadGeneration_;
    SystemService::loadRootFolderInBackground(*section, [outline = QPointer(this), section,
                                                         generation](
                                                            std::shared_ptr<FolderModel> root) {
        if (outline) {
            outline->sourceDidLoad(root, section, generation, std::nullopt, nullptr, std::nullopt);
        }
    });
}

void SpaceOutline::beginRename(const TreeItem& item) {
    const QModelIndex row =
        rowOf(std::visit([](const auto& model) -> const void* { return model.get(); }, item));
    // Leaves before any state changes, so a pending rename whose row does not exist yet stays
    // pending for a later attempt.
    if (!row.isValid()) {
        return;
    }
    isEditing_ = true;
    pendingRenameFileURL_.reset();
    // Must be read before edit(), which moves the focus into the editor. commitRename() uses it to
    // give the keys back.
    focusBeforeRename_ = QApplication::focusWidget();
    scrollTo(row);
    edit(row);
}

// The editor is being torn down when this is called, and the rename posts a
// source update that rebuilds rows: the rename runs once the editor is gone,
// and so does an update that waited for it, unless the rename's own ran.
// The keys then go back where they were when the rename began (the outline
// when that is gone).
void SpaceOutline::commitRename(const TreeItem& item, const QString& name) {
    isEditing_ = false;
    // The item is captured by value, which keeps its model alive until the timer fires. With the
    // outline as context object, the call is dropped if the outline is destroyed first.
    QTimer::singleShot(0, this, [this, item, name, focus = std::exchange(focusBeforeRename_, {})] {
        if (const auto* folder = std::get_if<std::shared_ptr<FolderModel>>(&item)) {
            (*folder)->rename(name);
        } else {
            // Raised for a file's rename only. The rollback restores the flag at the end of this
            // block, before the waiting update is looked at.
            const QScopedValueRollback committing(isCommittingRename_, true);
            std::get<std::shared_ptr<FileModel>>(item)->rename(name);
        }
        if (updatesAfterRename_) {
            updateSourceList(nullptr);
        }
        QWidget* target = focus && focus->isVisible() && focus->window() == window()
                              ? focus.data()
                              : static_cast<QWidget*>(this);
        target->setFocus(Qt::OtherFocusReason);
    });
}

void SpaceOutline::beginPendingRename() {
    if (!pendingRenameFileURL_) {
        return;
    }
    // If neither lookup finds the item, the URL is kept and the next call tries again.
    // beginRename() clears it once the row exists.
    if (const auto file = findFileModel(*pendingRenameFileURL_)) {
        beginRename(file);
    } else if (const auto folder = findFolderModel(*pendingRenameFileURL_)) {
        beginRename(folder);
    }
}

void SpaceOutline::beginEmojiInput(const std::shared_ptr<FolderModel>& folder) {
    if (!folder || folder->isRoot()) {
        return;
    }
    const QModelIndex row = rowOf(folder.get());
    auto* chooser = new EmojiChooser(viewport());
    // The connection holds the folder itself and not its row, so the choice reaches the right
    // folder even if rows are rebuilt while the chooser is open.
    connect(chooser, &EmojiChooser::emojiChosen, this,
            [folder](const QString& emoji) { folder->setEmoji(emoji); });
    chooser->popUp(row.isValid() ? visualRect(row) : QRect());
}

void SpaceOutline::clearEmoji() {
    // The fallback looks for a folder, not just a valid row: clicking a file while a folder is
    // selected clears the selected folder's emoji.
    auto folder = model_->folder(clickedRow_);
    if (!folder) {
        folder = model_->folder(selectedRow());
    }
    if (folder && !folder->isRoot()) {
        folder->setEmoji(std::nullopt);
    }
}

// Matches by standardized path, so different spellings of one location find the same entry.
// Entries that are folders are passed over.
std::shared_ptr<FileModel> SpaceOutline::unmanagedFile(const QUrl& url) const {
    const QString path = standardizedPath(url);
    for (const TreeItem& item : unmanagedItems_) {
        const auto* file = std::get_if<std::shared_ptr<FileModel>>(&item);
        if (file && standardizedPath((*file)->url()) == path) {
            return *file;
        }
    }
    return nullptr;
}

// Appends without looking for a duplicate, so callers check unmanagedFile() first. The tree shows
// the entry only after a reload.
std::shared_ptr<FileModel> SpaceOutline::addUnmanagedFile(const QUrl& url) {
    auto file = FileModel::create(QUrl::fromLocalFile(standardizedPath(url)));
    unmanagedItems_.append(file);
    return file;
}

std::shared_ptr<FileModel> SpaceOutline::openFile(const QUrl& url) {
    const QUrl standardized = QUrl::fromLocalFile(standardizedPath(url));
    auto file = unmanagedFile(standardized);
    if (!file) {
        file = addUnmanagedFile(standardized);
    }
    if (searchField_ && !searchField_->text().isEmpty()) {
        searchField_->clear();
        // Stopped after the clearing, because a change of text may itself schedule a search. The
        // search then runs at once with the empty text.
        searchTimer_->stop();
        performSearch();
    }
    // The reload has to come before select(), which needs a row for an entry that was only just
    // added.
    reloadKeepingState();
    select(file);
    return file;
}

void SpaceOutline::restoreRecentItem(const QString& recent) {
    const QUrl url = QUrl::fromLocalFile(standardizedPath(QUrl::fromLocalFile(recent)));
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    // The suffix is compared in lower case, so "Plan.MD" passes. A folder named like a note, or a
    // file that has since gone, is ignored.
    if (info.suffix().toLower() != QLatin1String("md") || !info.isFile()) {
        return;
    }
    for (const auto& section : orderedSections()) {
        const QString folder = standardizedPath(QUrl::fromLocalFile(section->path()));
        // The added slash keeps the match to whole path parts: with a source at /notes,
        // /notes/a.md is skipped, but /notes-old/a.md is still restored. A file inside a source
        // needs no unmanaged entry.
        if (path == folder || path.startsWith(folder + QLatin1Char('/'))) {
            return;
        }
    }
    auto file = unmanagedFile(url);
    if (!file) {
        file = addUnmanagedFile(url);
    }
    // Dropped ahead of the reload, though select() does it too, so that the reload already runs
    // without the remembered item.
    willLoadFile_.reset();
    reloadKeepingState();
    select(file);
}

void SpaceOutline::revealItem(const QUrl& url) {
    if (const auto file = findFileModel(url)) {
        select(file);
    } else if (const auto folder = findFolderModel(url); folder && isKanbanPackage(*folder)) {
        select(folder);
    } else {
        // A model made here is in no tree, so select() finds no row by its address and goes on to
        // look by URL.
        select(FileModel::create(url));
    }
}

void SpaceOutline::select(const TreeItem& item) {
    // An item opened now (a file handed in, back and forward, quick open)
    // wins over the remembered item still waiting for its source.
    willLoadFile_.reset();
    // Rows are first looked up by the address of the model object, so another model for the same
    // file does not match at this step.
    QModelIndex row =
        rowOf(std::visit([](const auto& model) -> const void* { return model.get(); }, item));
    if (!row.isValid()) {
        // The item may come from elsewhere (quick open, a link) or lie in a
        // closed folder.
        row = revealRow(std::visit([](const auto& model) { return model->url(); }, item));
    }
    if (row.isValid()) {
        selectOnly(row);
    } else {
        // With no row to show, the old selection is emptied so that it does not point at a
        // different item. The delegate is still told about the item below.
        const bool wasSuppressing = std::exchange(suppressDeselectClose_, true);
        selectRows({});
        suppressDeselectClose_ = wasSuppressing;
    }
    if (delegate_) {
        delegate_->spaceOutlineDidSelectItem(*this, item);
    }
}

// Unmanaged files are searched first, so a file that is also inside a source resolves to its
// unmanaged model. After that the first source to find it wins.
std::shared_ptr<FileModel> SpaceOutline::findFileModel(const QUrl& url) {
    if (auto file = unmanagedFile(url)) {
        return file;
    }
    for (const auto& section : orderedSections()) {
        if (auto file = sourceRoot(section)->findFile(url)) {
            return file;
        }
    }
    return nullptr;
}

std::shared_ptr<FolderModel> SpaceOutline::findFolderModel(const QUrl& url) {
    for (const auto& section : orderedSections()) {
        if (auto folder = sourceRoot(section)->findFolder(url)) {
            return folder;
        }
    }
    return nullptr;
}

// Delete trashes, F2 renames and Return opens what is selected.
void SpaceOutline::keyPressEvent(QKeyEvent* event) {
    // While a name is being edited, Delete, F2 and Return belong to the editing and must not
    // trash, rename or open the item.
    if (state() == QAbstractItemView::EditingState) {
        QTreeView::keyPressEvent(event);
        return;
    }
    const QModelIndex row = selectedRow();
    switch (event->key()) {
    case Qt::Key_Delete:
        if (row.isValid()) {
            // A command from the keyboard acts on the whole selection.
            clickedRow_ = row;
            trashItems();
            // Reset at once, because a clicked row left behind would take precedence over the
            // selection in later commands.
            clickedRow_ = QModelIndex();
        }
        return;
    case Qt::Key_F2:
        if (row.isValid()) {
            renameNode(row);
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Without a current row (an item just opened by a reload) Return acts
        // on the selection.
        if (currentIndex().isValid() &&
            model_->kind(currentIndex()) == SpaceOutlineModel::NodeKind::section) {
            toggleSection(currentIndex());
        } else if (row.isValid() && selectionModel()->selectedRows().size() == 1) {
            // Opening needs exactly one selected row; with several, Return does nothing. The
            // choice is reported before the delegate is asked to focus the item.
            reportChosen(row);
            if (delegate_) {
                delegate_->spaceOutlineFocusItem(*this, model_->item(row));
            }
        }
        return;
    default:
        QTreeView::keyPressEvent(event);
    }
}

} // namespace quillmar
