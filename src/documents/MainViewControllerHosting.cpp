// The centre pane's hosting: saving and closing what is shown, the draft
// editor, the outline's events and the commands forwarded to the shown child.

#include "assistant/ChatModel.h"
#include "documents/DocumentControllerCommands.h"
#include "documents/DraftNoteName.h"
#include "documents/GenericFileViewController.h"
#include "documents/MainViewController.h"
#include "editor/NoteTextView.h"
#include "platform/core/AtomicWrite.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "sidebar/views/ContentFindController.h"
#include "storage/ApplicationStateStore.h"
#include "storage/FileModel.h"
#include "storage/FolderModel.h"
#include "storage/ItemNames.h"
#include "storage/Notifications.h"
#include "storage/OpenFileWatcher.h"
#include "storage/PathComponents.h"
#include "storage/SectionModel.h"
#include "storage/Settings.h"
#include "storage/SourceService.h"
#include "storage/SystemService.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace quillmar {

namespace {

// The slash keeps siblings that merely share a prefix apart: for "/n/Work", "/n/Work" itself and
// "/n/Work/a.md" match, while "/n/Workshop/a.md" does not. Both sides are standardized first, so
// two spellings of one path compare alike.
bool isAtOrBelow(const QUrl& candidate, const QUrl& url) {
    const QString path = standardizedPath(url);
    const QString candidatePath = standardizedPath(candidate);
    return candidatePath == path || candidatePath.startsWith(path + u'/');
}

// For a widget inside a window, visibility is judged relative to that window, so a window that is
// itself not shown yet does not make its contents count as hidden.
bool isHiddenOrHasHiddenAncestor(const QWidget* widget) {
    return !widget->isVisibleTo(widget->window()) || widget->isHidden();
}

} // namespace

QList<std::shared_ptr<SectionModel>> MainViewController::sections() const {
    return environment_.sections ? environment_.sections()
                                 : SourceService::shared().orderedSections();
}

// --- Saving and closing -------------------------------------------------------------------------

void MainViewController::storeDraftFrom(NoteViewController& draft) {
    // Edits still held in a cell must reach the text before string() is read, or the draft would
    // be compared and stored without them.
    draft.textView()->writeBackCellEdits();
    const QString text = draft.textView()->string();
    if (text != unwrittenTexts_.draftText()) {
        unwrittenTexts_.setDraftText(text);
    }
}

// Answers whether the child may go away without losing edits. The draft is tested first because it
// has no file: its text goes to the draft store, and that never holds up the caller.
bool MainViewController::flushChild(ViewController& child) {
    if (auto* note = dynamic_cast<NoteViewController*>(&child)) {
        if (note->isDraft()) {
            storeDraftFrom(*note);
            return true;
        }
        note->saveSelections();
        // A note that another program deleted or moved away is written back
        // where it was only with text that is on no disk, as its notice says:
        // with nothing typed since it was read or written, leaving it undoes
        // no deletion. Text kept aside while the note's drive is away stays
        // there when the note is left, as its notice says.
        note->saveChanges();
        // Success is read from the note's state after the save. A note that still has data to save
        // answers false, unless that text is kept aside for its drive: then the second half makes
        // the answer true, and the note can be left.
        return !note->shouldSaveData() || note->isTextKeptForDrive();
    }
    if (auto* board = dynamic_cast<KanbanDocumentController*>(&child)) {
        return board->flushPendingCardSaves();
    }
    // A chat's saves wait in its file's queue, which outlives the pane, and
    // the quit waits for them: leaving a chat holds nothing up.
    return true;
}

bool MainViewController::flushChildren() {
    bool flushed = true;
    for (const auto& child : childControllers()) {
        // flushChild() stands before && so that it runs for each child even after one failed. With
        // results true, false, true all three are flushed and the answer is false; the other order
        // would skip the third.
        flushed = flushChild(*child) && flushed;
    }
    // A note whose file is gone and that could not be written back stays,
    // and so does the choice to discard it.
    if (NoteViewController* note = shownNote(); !flushed && note && note->isFileGone()) {
        showFileGoneNotice(*note);
    }
    return flushed;
}

bool MainViewController::saveCurrentContent() {
    return flushChildren();
}

void MainViewController::saveContentAtTermination() {
    // Comes before the first save, because only conflict copies kept after this point are named at
    // the next start.
    beginEnding();
    for (const auto& child : childControllers()) {
        auto* note = dynamic_cast<NoteViewController*>(child.get());
        auto* board = dynamic_cast<KanbanDocumentController*>(child.get());
        if (note && !note->isDraft()) {
            // What cannot be written is kept aside by the note, plain text
            // in the draft.
            note->saveSelections();
            note->saveChangesAtTermination();
        } else if (board) {
            // The board hands back the card edits it could not write, and they are kept here one
            // by one; a note keeps its own text aside inside its termination save.
            for (const UnwrittenEdit& unwritten : board->flushPendingCardSavesAtTermination()) {
                unwrittenTexts_.keep(unwritten, std::nullopt);
            }
        } else {
            // Only the draft and children that are neither note nor board get here. flushChild()
            // answers true for these, so there is no failure to handle.
            flushChild(*child);
        }
    }
    // The next start shows the draft, and the text kept in it.
    if (unwrittenTexts_.isKeepingAny()) {
        // Decided after the loop, since the saves in it are what may add a kept text.
        UserDefaults::standard()->removeObject(QString(Settings::Key::recentItem));
    }
}

void MainViewController::dropKeptText() {
    if (NoteViewController* note = shownNote()) {
        note->dropKeptText();
    }
}

bool MainViewController::isWaitingForDrive() const {
    const NoteViewController* note = shownNote();
    return note && note->isTextKeptForDrive();
}

// Reads both the shown note and fileModel_, so it has to be called before a close removes them.
std::optional<KeptTextNotice> MainViewController::textLeftAsideNotice() const {
    if (!isWaitingForDrive()) {
        return std::nullopt;
    }
    KeptTextNotice notice;
    notice.add(fileModel_->url().toLocalFile(),
               GoneNoteNotice::afterLeaving(goneNote(*shownNote())));
    return notice;
}

// Writes nothing itself: callers flush first when the edits matter. Each removed controller is
// destroyed at the end of its turn of the loop.
void MainViewController::removeChildren(bool stopChat) {
    while (ViewController* child = shownChild()) {
        if (auto* chat = dynamic_cast<ChatDocumentController*>(child); chat && stopChat) {
            chat->stopStreaming();
        }
        std::unique_ptr<ViewController> removed = removeChild(child);
        if (removed->isViewLoaded()) {
            removed->view()->hide();
            // Detached from the pane's widget tree, so that the pane no longer lays the widget out
            // or deletes it as a child.
            removed->view()->setParent(nullptr);
        }
    }
}

// Closes in a fixed order: flush while the item can still stay, then invalidate loads, stop
// watching, remove the child, and only then show the draft. It returns nothing, so a caller that
// must know whether the item stayed looks at fileModel_ afterwards, as open() does.
void MainViewController::closeCurrentFile(bool stopChat, bool flushEdits) {
    const NoteViewController* note = shownNote();
    if (!fileModel_ && note && note->isDraft()) {
        return;
    }
    // Taken down before the flush, because a failing flush may put up the notice of a gone file
    // again, and that one has to remain.
    noticeStack().removeItemNotice();
    // Nothing has been torn down at this point, so an item whose edits cannot be written stays
    // open with its watcher and its load generation intact.
    if (flushEdits && !flushChildren()) {
        return;
    }
    // Composed now, while the note still exists, but shown only at the end, once the draft has
    // taken its place.
    const auto keptAside = flushEdits ? textLeftAsideNotice() : std::nullopt;
    // Closed without its edits, which the person let go: so goes the copy
    // kept of them.
    if (!flushEdits) {
        dropKeptText();
    }
    // Cancelling may come too late for a result already on its way; the new generation makes sure
    // that such a result is dropped when it arrives.
    ++loadGeneration_;
    loadCancellation_.cancel();
    removeRetryView();
    stopWatching();
    removeChildren(stopChat);
    // Must be cleared, like the children, before showDraftEditor(), which does nothing while a
    // file or a child is present.
    fileModel_.reset();
    findController_->updateTarget();
    emit commandsChanged();
    showDraftEditor();
    if (keptAside) {
        noticeStack().addKeptTextNotice(*keptAside);
    }
}

void MainViewController::showDraftEditor() {
    if (fileModel_ || shownChild()) {
        return;
    }
    auto controller = makeNoteController();
    NoteViewController* draft = controller.get();
    // The callbacks hold weak pointers, so one that fires after the pane is gone does nothing.
    // Comparing with the stored text spares a store when nothing changed.
    draft->onDraftChange = [self = QPointer(this)](const QString& text) {
        if (self && text != self->unwrittenTexts_.draftText()) {
            self->unwrittenTexts_.setDraftText(text);
        }
    };
    draft->onDraftSave = [self = QPointer(this), note = QPointer(draft)] {
        if (self && note) {
            self->saveDraftAsNote(*note);
        }
    };
    addChildController(std::move(controller));
    std::optional<QUrl> noteURL;
    if (const auto sources = sections(); !sources.isEmpty()) {
        // Only a proposed location in the first source; no file is created here. The name used
        // when the draft is saved is derived from its text in saveDraftAsNote().
        noteURL = QUrl::fromLocalFile(QDir(sources.front()->path()).filePath("Untitled.md"));
    }
    draft->showDraft(unwrittenTexts_.draftText(), noteURL);
    findController_->updateTarget();
    emit commandsChanged();
}

void MainViewController::saveDraftAsNote(NoteViewController& draftController) {
    const QString text = draftController.textView()->string();
    const auto sources = sections();
    // Trimming serves only this test: a draft of blanks and line breaks is refused, while any
    // other text is saved with its surrounding white space.
    if (text.trimmed().isEmpty() || sources.isEmpty()) {
        QApplication::beep();
        return;
    }
    const auto& source = sources.front();
    const QUrl folder = QUrl::fromLocalFile(source->path());
    // A source on a drive that is not plugged in gets no folder here; the
    // save below then fails and says so.
    SystemService::ensureSourceFolder(*source);
    // A new file, created exclusively: a note that appeared at the free name
    // meanwhile keeps it, and the draft takes the next one. The save posts
    // "SearchableContentChanged".
    const auto file =
        FileModel::createNew(folder, DraftNoteName::baseName(text), QStringLiteral("md"));
    // Tells what the save put on disk, digest and all.
    const SaveGuard guard(file->url().toLocalFile());
    // On failure the pane is still unchanged: fileModel_ is unset and the draft text is kept, so
    // the person can try again.
    if (const auto written = file->save(text); !written) {
        environment_.note.dialogs.showAlert(
            //: Alert title
            tr("Unable to Save File"), written.error().description);
        return;
    }
    // The controller that showed the draft goes on as the note's controller; nothing is loaded
    // again, and the load generation stays as it is.
    fileModel_ = file;
    draftController.didSaveDraft(fileModel_, guard.written());
    if (!unwrittenTexts_.draftText().isEmpty()) {
        // Emptied only after the note was written, so that the text is not dropped from the draft
        // before it is on disk elsewhere.
        unwrittenTexts_.setDraftText(QString());
    }
    watchOpenFile();
    ApplicationStateStore::setSourceExpanded(true, source->id());
    NotificationCenter::defaultCenter().post(QString(notifications::sourceListUpdated),
                                             QVariant::fromValue(fileModel_.get()));
    emit commandsChanged();
}

// --- Outline events
// ----------------------------------------------------------------------------------

bool MainViewController::open(const TreeItem& item, Recents recents) {
    std::shared_ptr<FileModel> file;
    if (const auto* model = std::get_if<std::shared_ptr<FileModel>>(&item)) {
        file = *model;
    } else {
        const auto& folder = std::get<std::shared_ptr<FolderModel>>(item);
        const QString extension = pathExtension(lastPathComponent(folder->url())).toLower();
        // A folder opens as a document only when it is a board package: not a root, a directory on
        // disk, and with the extension in any case, so "Plan.KANBAN" counts. Other folders leave
        // file empty, which closes what is open.
        if (!folder->isRoot() && extension == u"kanban" &&
            QFileInfo(folder->url().toLocalFile()).isDir()) {
            file = FileModel::create(folder->url());
        }
    }
    if (!file) {
        closeCurrentFile(false, true);
        // A file model that is still set means that the edits could not be written and the item
        // stayed.
        if (fileModel_) {
            return false;
        }
        UserDefaults::standard()->removeObject(QString(Settings::Key::recentItem));
        return true;
    }
    if (!loadFile(file, false)) {
        return false;
    }
    // Reached only once the item is shown or loading, so an item refused because the shown note
    // had to stay is never remembered as recent.
    if (recents == Recents::record) {
        const QString path = file->url().toLocalFile();
        UserDefaults::standard()->setObject(QString(Settings::Key::recentItem), path);
        Settings::addRecentlyOpenedItem(path);
    }
    return true;
}

void MainViewController::openSearchMatch(const NoteSearchMatch& match, const QUrl& file) {
    if (!match.range) {
        return;
    }
    NoteViewController* note = shownNote();
    if (fileModel_ && note && standardizedPath(fileModel_->url()) == standardizedPath(file)) {
        // A match still waiting for another file is dropped, so that it cannot be revealed after
        // this newer choice.
        pendingSearchMatch_.reset();
        note->revealSearchMatch(match);
        return;
    }
    // The file is not shown as a note yet, so the match waits together with its URL. A later match
    // replaces one that still waits.
    pendingSearchMatch_ = std::pair(file, match);
}

void MainViewController::itemDidMove(const QUrl& from, const QUrl& to) {
    if (!fileModel_) {
        return;
    }
    // No result means that the move does not concern the open item. A moved folder above it does:
    // with "/n/A" moved to "/n/B", an open "/n/A/x.md" becomes "/n/B/x.md".
    const auto moved = rebasedUrl(fileModel_->url(), from, to);
    if (!moved) {
        return;
    }
    auto file = FileModel::create(*moved);
    // The model for the new path starts afresh, so the selections and the chat are carried over by
    // hand. The child is then rebound rather than reloaded, which keeps the editor and its unsaved
    // text.
    file->setSelections(fileModel_->selections());
    file->setChatModel(fileModel_->chatModel());
    fileModel_ = file;
    rebindShownChild(file);
    watchOpenFile();
    UserDefaults::standard()->setObject(QString(Settings::Key::recentItem), moved->toLocalFile());
}

bool MainViewController::isOpenItemAtOrBelow(const QUrl& url) const {
    return fileModel_ && isAtOrBelow(fileModel_->url(), url);
}

// Works on the remembered path, not on the open item, because the two can differ.
void MainViewController::forgetRecentItemAtOrBelow(const QUrl& url) const {
    const auto defaults = UserDefaults::standard();
    const QString recent =
        defaults->stringForKey(QString(Settings::Key::recentItem)).value_or(QString());
    if (!recent.isEmpty() && isAtOrBelow(QUrl::fromLocalFile(recent), url)) {
        defaults->removeObject(QString(Settings::Key::recentItem));
    }
}

void MainViewController::handleItemTrashed(const QUrl& url) {
    ChatModel::closeOpenChats(url);
    forgetRecentItemAtOrBelow(url);
    if (isOpenItemAtOrBelow(url)) {
        // Closed without flushing, since a save would write the trashed file back to its old
        // place. A running chat is stopped too.
        closeCurrentFile(true, false);
    }
}

void MainViewController::handleReferenceRemoved(const QUrl& url) {
    forgetRecentItemAtOrBelow(url);
    if (isOpenItemAtOrBelow(url)) {
        saveCurrentContent();
        // Here the edits are flushed, unlike for the Trash, and the item stays open when they
        // cannot be written.
        closeCurrentFile(true, true);
    }
}

void MainViewController::spaceOutlineDidSelectItem(SpaceOutline&, const TreeItem& item) {
    open(item);
}

void MainViewController::spaceOutlineDidSelectMatch(SpaceOutline&, const NoteSearchMatch& match,
                                                    const QUrl& file) {
    openSearchMatch(match, file);
}

void MainViewController::spaceOutlineDidTrashItem(SpaceOutline&, const QUrl& url) {
    handleItemTrashed(url);
}

void MainViewController::spaceOutlineFocusItem(SpaceOutline&, const TreeItem&) {
    focusContent();
}

void MainViewController::spaceOutlineDidMoveItem(SpaceOutline&, const QUrl& from, const QUrl& to) {
    itemDidMove(from, to);
}

void MainViewController::spaceOutlineDidRemoveReference(SpaceOutline&, const QUrl& url) {
    handleReferenceRemoved(url);
}

void MainViewController::spaceOutlineDidClearSelection(SpaceOutline&) {
    saveCurrentContent();
    // A running chat is not stopped by a cleared selection.
    closeCurrentFile(false, true);
    UserDefaults::standard()->removeObject(QString(Settings::Key::recentItem));
}

// --- Commands
// --------------------------------------------------------------------------------------

void MainViewController::focusContent() {
    if (!isViewLoaded() || isHiddenOrHasHiddenAncestor(view())) {
        return;
    }
    ViewController* child = shownChild();
    if (!child && fileModel_) {
        // Remembers who has the focus now, so that the loaded content can tell whether it moved
        // meanwhile. A null pointer inside the optional still counts as a request: it was made
        // while no widget had the focus.
        focusBeforeLoadedContent_ = QPointer(QApplication::focusWidget());
        return;
    }
    if (auto* chat = dynamic_cast<ChatDocumentController*>(child)) {
        if (QWidget* text = chat->chatTextView()) {
            text->setFocus(Qt::OtherFocusReason);
        }
    } else if (auto* board = dynamic_cast<KanbanDocumentController*>(child)) {
        board->focusBoard();
    } else if (NoteViewController* note = shownNote()) {
        note->textView()->setFocus(Qt::OtherFocusReason);
    }
}

// The command wrapper is built anew for each call around the child shown at that moment, so no
// command can reach a child that was replaced.
bool MainViewController::canZoomIn() const {
    return DocumentControllerCommands(shownChild()).canZoomIn();
}

bool MainViewController::canZoomOut() const {
    return DocumentControllerCommands(shownChild()).canZoomOut();
}

void MainViewController::zoomIn() {
    DocumentControllerCommands(shownChild()).zoomIn();
    emit commandsChanged();
}

void MainViewController::zoomOut() {
    DocumentControllerCommands(shownChild()).zoomOut();
    emit commandsChanged();
}

bool MainViewController::supportsMarkdownInsertion() const {
    // Only a chat rules insertion out. With a board, a preview or nothing shown the answer is
    // true, and insertMarkdown() then inserts nothing.
    return !dynamic_cast<ChatDocumentController*>(shownChild());
}

bool MainViewController::canToggleSecretContent() const {
    return DocumentControllerCommands(shownChild()).canToggleSecretContent();
}

bool MainViewController::isSecretContent() const {
    return DocumentControllerCommands(shownChild()).isSecretContent();
}

bool MainViewController::isSecretContentUnlocked() const {
    return DocumentControllerCommands(shownChild()).isSecretContentUnlocked();
}

void MainViewController::setSecretContentEnabled(bool enabled) {
    DocumentControllerCommands(shownChild()).setSecretContentEnabled(enabled);
    emit commandsChanged();
}

bool MainViewController::lockSecretContent() {
    const bool locked = DocumentControllerCommands(shownChild()).lockSecretContent();
    // The toolbar is told only when something was really locked, so a request from the inactivity
    // lock that changes nothing causes no validation.
    if (locked) {
        emit commandsChanged();
    }
    return locked;
}

void MainViewController::secretContentAutoLockRequested() {
    lockSecretContent();
}

void MainViewController::insertMarkdown(MarkdownInsertItem item) {
    if (NoteViewController* note = shownNote()) {
        note->insertMarkdown(item);
    }
    emit commandsChanged();
}

bool MainViewController::isShowingNote() const {
    // The draft counts as a note here, as shownNote() returns it too. paneView_ is null before the
    // view is made and after it is destroyed.
    return shownNote() && paneView_ && !isHiddenOrHasHiddenAncestor(paneView_);
}

void MainViewController::saveDocument() {
    if (NoteViewController* note = shownNote()) {
        note->saveDocument();
    }
}

} // namespace quillmar
