#pragma once

#include "assistant/tools/NoteAssistantDocumentContext.h"
#include "documents/ConflictCopiesNotice.h"
#include "documents/DraftStore.h"
#include "documents/GoneNoteNotice.h"
#include "documents/KeptTextNotice.h"
#include "documents/LoadedFileContent.h"
#include "documents/NoteViewController.h"
#include "documents/PaneNoticeStack.h"
#include "documents/PaneNoticeView.h"
#include "documents/StatusMessageView.h"
#include "documents/UnwrittenNoteTexts.h"
#include "platform/core/Dispatch.h"
#include "platform/text/TextAttributes.h"
#include "sidebar/NoteSearchMatch.h"
#include "sidebar/outline/SpaceOutlineDelegate.h"
#include "storage/TreeItem.h"
#include "theme/HostedDocumentControllers.h"
#include "theme/ViewController.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

class ContentFindController;
class FileModel;
struct Notification;
class StatusMessageView;
class OpenFileWatcher;
class PathReturnWatcher;
class SectionModel;
enum class MarkdownInsertItem;

// The centre pane of the main window. Whatever the user opens goes through
// it: it reads the item off the main thread, classifies it
// (FileContentReader) and installs one child controller that shows it: the
// note pane for notes and plain text, the preview for other files, the board
// and chat controllers once they are provided (a note that they are not
// available until then), or a failure message with a Retry button. When
// nothing is open it shows the draft editor, whose text is kept in
// "Draft.md" until the user saves it as a note.
//
// Loads carry a generation: opening another item, or closing, moves it on,
// and a result or check of an older generation is dropped on arrival. The
// open file is watched; changes made by others reload it (our own saves
// record the new modification date and so do not), and after each save of
// the shown note its path is followed afresh. When the open note's file
// leaves its path, the pane follows it to where another program moved it
// within the sources, as after a move in the sidebar; when it is deleted or
// moved out of every source, the text stays, delayed saves wait, and a notice
// says what leaving the note does: with text that is on no disk (typed since
// it was read or written) the text goes back to its old place when the note
// is left or the application quits; with nothing unsaved, leaving closes it
// and writes nothing, so that another program's deletion stands. It offers to
// save it there now or to discard it. A note whose drive is away is never
// written onto the folder left in its place: its text is kept in the draft
// (or sealed, when secret), the notice says where, and it goes to the note
// once the drive is back. Leaving the note meanwhile leaves the text where it
// is kept, as a notice says; a text kept in the draft goes to the note with
// its drive whether the note is open then or not, also after a restart, and
// to a note of its own in the Local source when the drive is back without the
// note as it was (UnwrittenNoteTexts); the notice then says where it went. A
// file whose bytes are another version is never followed (MovedFileSearch).
// When the path holds a file again, watching and saving go on: the note's
// bytes are the note, other bytes an outside change.
// A chat is followed the same way; where its file is nowhere, the chat pane
// says so itself (ChatDocumentController::fileStaysGone()).
// Before the shown item goes away (another item, a close, the application's
// end) its unsaved edits are written, except when its file went to the Trash
// or was discarded.
//
// A note's text that could not be written waits in the draft file, after the
// draft's own text, until a save of the note succeeds (UnwrittenNoteTexts); the
// next start says once where the unsaved text of the last run went
// (showWhereUnsavedTextOfLastRunWent()).
//
// The shell forwards its commands here (save, zoom, find, secret content,
// the inactivity lock); they reach the shown child through the
// document-controller interfaces and do nothing, answering false, when it
// does not adopt them.
//
// What the user should know about a file without being stopped shows along
// the bottom of the pane, one notice under another (PaneNoticeStack): that a
// save kept a version written by others as a conflict copy
// ("ConflictCopyKept", from any document) and where a text was kept, which
// stay until the person closes them, and why the file shown opened
// read-only or that it is gone, which go with it.
//
// It is also the assistant tools' view of the open document: the shown note
// answers their reads and guarded edits, and a file a tool wrote is shown
// again from disk. Main thread only.
class MainViewController : public ViewController,
                           public SpaceOutlineDelegate,
                           public NoteAssistantDocumentContext {
    Q_OBJECT
public:
    struct Environment {
        // From the last change event of the open file to its re-check.
        std::chrono::milliseconds fileChangeCheckDelay{500};
        DraftStore draftStore;
        // The sources in order; none asks SourceService.
        std::function<QList<std::shared_ptr<SectionModel>>()> sections;
        NoteViewController::Environment note;
        HostedDocumentFactories documents;
    };

    explicit MainViewController(QObject* parent = nullptr);
    explicit MainViewController(Environment environment, QObject* parent = nullptr);
    ~MainViewController() override;

    // --- Loading ------------------------------------------------------------------------
    // Opens an item. The item already open (same URL) is only rebound to the
    // new model unless force is set; otherwise the shown item is saved and
    // removed and the new one read in the background. When the shown note's
    // edits cannot be written (the alert has said so), it stays shown.
    // Answers whether the item is shown or loading now.
    bool loadFile(std::shared_ptr<FileModel> fileModel, bool force);
    // Reads the open item again (the failure view's Retry).
    void retryLoadFileContent();

    std::shared_ptr<FileModel> fileModel() const override { return fileModel_; }
    std::int64_t loadGeneration() const { return loadGeneration_; }
    // The one child controller shown; none while loading or failed.
    ViewController* shownChild() const;
    NoteViewController* shownNote() const;
    StatusMessageView* retryView() const { return retryView_; }
    // The notices along the bottom of the pane, oldest first.
    QList<PaneNoticeView*> notices() const;
    // The newest of them; none when none shows.
    PaneNoticeView* notice() const;
    const QString& draftText() const { return unwrittenTexts_.draftText(); }
    ContentFindController* findController() const { return findController_; }

    // --- Hosting and commands -------------------------------------------------------------
    // Asks the shown child to reload what changed on disk.
    void refreshContentFromDisk();
    // Writes pending edits of every child: notes, the draft, board cards.
    // False when some could not be written and are only in the editor.
    bool saveCurrentContent();
    // The same at a termination (SIGTERM, a quit of the event loop),
    // where nobody may be there to answer an alert: a note or card whose
    // edits cannot be written shows none. Its text is kept in the draft
    // instead, after the draft's own text, and the log says where; the next
    // start then shows the draft rather than reopening the note or board. A
    // secret note's or board's text is never kept unsealed: it is kept sealed
    // in the "Local" source folder (UnsavedSecretText). A conflict copy
    // kept from then on, by these saves or settled after them, is named at
    // the next start instead of in a notice that nobody would see.
    void saveContentAtTermination();
    // The application's end begins before the last saves of a quit the
    // person asked for: a conflict copy kept from then on is named at the
    // next start. A quit called off names those copies here after all.
    void beginEnding() { isEnding_ = true; }
    void endingCancelled();
    // The shown note's unsaved text is let go (the application quits
    // without it): the copy kept aside goes too.
    void dropKeptText();
    // The shown note's unsaved text waits aside for its drive to be back
    // (NoteViewController::isDriveAway()), as its notice says: a quit keeps
    // it there, as a termination does, with nothing to ask.
    bool isWaitingForDrive() const;
    // Tells once, in a notice that stays until it is closed, where the text
    // went that the last run could not write, and logs why; and names the
    // conflict copies that its end kept (KeptConflictCopies).
    void showWhereUnsavedTextOfLastRunWent();
    // Gives the shown note's or chat's text, or the board's card
    // (KanbanDocumentController::focusBoard()), the keyboard focus while the
    // pane is visible. While a file still loads, its content takes the focus
    // once it shows, unless the focus has gone elsewhere meanwhile (a rename
    // in the sidebar, a click).
    void focusContent();
    bool canZoomIn() const;
    bool canZoomOut() const;
    void zoomIn();
    void zoomOut();
    bool supportsMarkdownInsertion() const;
    bool canToggleSecretContent() const;
    bool isSecretContent() const;
    bool isSecretContentUnlocked() const;
    void setSecretContentEnabled(bool enabled);
    bool lockSecretContent();
    void secretContentAutoLockRequested();
    // Inserts a markdown construct into the shown note.
    void insertMarkdown(MarkdownInsertItem item);
    bool isShowingNote() const;
    void saveDocument();
    // Closes the open item and shows the draft editor. flushEdits writes the
    // item's pending note and card edits first, and keeps the item open when
    // they cannot be written; only an item whose file went to the Trash is
    // closed without them. stopChat stops a running chat.
    void closeCurrentFile(bool stopChat, bool flushEdits);
    void showDraftEditor();
    void saveDraftAsNote(NoteViewController& draftController);

    // The outline's events.
    // Whether opening a file or board makes it "recent_item" and the newest
    // of the recent items, as a choice does; the item the launch opens in
    // place of a remembered one that is away leaves them as they are.
    enum class Recents { record, leaveAsTheyAre };
    // Answers whether the item is shown or loading now: the shown note stays
    // when its edits cannot be written.
    bool open(const TreeItem& item, Recents recents = Recents::record);
    void openSearchMatch(const NoteSearchMatch& match, const QUrl& file);
    void itemDidMove(const QUrl& from, const QUrl& to);
    void handleItemTrashed(const QUrl& url);
    void handleReferenceRemoved(const QUrl& url);

    void spaceOutlineDidSelectItem(SpaceOutline& outline, const TreeItem& item) override;
    void spaceOutlineDidSelectMatch(SpaceOutline& outline, const NoteSearchMatch& match,
                                    const QUrl& file) override;
    void spaceOutlineDidTrashItem(SpaceOutline& outline, const QUrl& url) override;
    void spaceOutlineFocusItem(SpaceOutline& outline, const TreeItem& item) override;
    void spaceOutlineDidMoveItem(SpaceOutline& outline, const QUrl& from, const QUrl& to) override;
    void spaceOutlineDidRemoveReference(SpaceOutline& outline, const QUrl& url) override;
    void spaceOutlineDidClearSelection(SpaceOutline& outline) override;

    // --- The assistant's document context ---------------------------------------------------
    // This pane as the tools hold it: weakly, and valid while the pane lives.
    std::shared_ptr<NoteAssistantDocumentContext> assistantDocumentContext();
    NoteAssistantFileType assistantFileType() const override;
    bool isCurrentFileEditableByAssistant() const override;
    std::optional<QJsonObject> assistantFileSnapshot() override;
    QJsonObject assistantSelections() override;
    QJsonObject assistantSecretAccess() override;
    QJsonObject assistantReplaceFile(const QString& content, const QString& expectedPath,
                                     const QString& expectedVersion) override;
    QJsonObject assistantReplaceSelections(const QJsonArray& replacements,
                                           const QString& expectedPath,
                                           const QString& expectedVersion) override;
    void reloadAfterAssistantWrite(const QUrl& url) override;

    // The base attributes long notes are prepared with: the note font at
    // its setting's size, the theme's text colour and 5 points of line spacing.
    static Attributes noteBaseAttributes();

    void setUpAppearance() override;
    void applyTheme() override;

signals:
    // What the toolbar shows may have changed: validate its items again.
    void commandsChanged();

protected:
    QWidget* loadView() override;
    void viewDidLayout() override;

private:
    void applyLoadedContent(LoadedFileContent content, std::int64_t generation);
    void installContent(LoadedFileContent content, const std::shared_ptr<FileModel>& fileModel);
    void addChildController(std::unique_ptr<ViewController> child);
    std::unique_ptr<NoteViewController> makeNoteController();
    void showLoadFailure(const QString& message);
    void removeRetryView();
    PaneNoticeStack& noticeStack();
    void showConflictCopyNotice(const Notification& notification);
    // Names a copy in the notice of the file's copies, made when none shows.
    void showConflictCopy(const QUrl& file, const QString& copy, bool heldOpen);
    // Names the copies on record (KeptConflictCopies), which it empties.
    void showRememberedConflictCopies();
    // Writes a child's pending edits; false when some could not be written.
    bool flushChild(ViewController& child);
    bool flushChildren();
    void removeChildren(bool stopChat);
    void storeDraftFrom(NoteViewController& draft);
    void watchOpenFile();
    // Follows the open file's path afresh after the shown note wrote it.
    void watchOpenFileAgain();
    void stopWatching();
    void scheduleFileChangeCheck();
    // The shown note's or chat's file is gone from its path: looks for it in
    // the sources off the main thread, saves held meanwhile.
    void openFileWentMissing();
    void movedFileSearchFinished(const QUrl& from, std::int64_t generation,
                                 const std::optional<QString>& found);
    void showFileGoneNotice(NoteViewController& note);
    // The shown note whose file is gone, as its notice tells of it.
    GoneNoteNotice::Note goneNote(const NoteViewController& note) const;
    // Where the text of the shown note, about to be left, stays while its
    // drive is away; none when it waits for none.
    std::optional<KeptTextNotice> textLeftAsideNotice() const;
    // A text that waited in the draft for its note's drive waits no more:
    // the notice of kept texts that tells of it says where it went, and
    // where none does, a notice of its own says where it is kept now.
    void driveWaitEnded(const UnwrittenNoteTexts::WaitEnded& ended);
    // Closes the note whose file is gone without writing it back.
    void discardGoneFile();
    void openFileSavedAgain();
    void rebindShownChild(const std::shared_ptr<FileModel>& fileModel);
    QList<std::shared_ptr<SectionModel>> sections() const;
    bool isOpenItemAtOrBelow(const QUrl& url) const;
    void forgetRecentItemAtOrBelow(const QUrl& url) const;

    Environment environment_;
    std::shared_ptr<FileModel> fileModel_;
    std::int64_t loadGeneration_ = 0;
    dispatch::CancellationFlag loadCancellation_;
    // Set when focus was asked for while the file loaded: the widget that
    // had the focus then. The next load drops it.
    std::optional<QPointer<QWidget>> focusBeforeLoadedContent_;
    QPointer<StatusMessageView> retryView_;
    // The notice that names the conflict copies kept of a file, while it
    // shows, and what it says of them.
    struct ShownConflictCopies {
        QPointer<PaneNoticeView> view;
        ConflictCopiesNotice notice;
    };
    QHash<QUrl, ShownConflictCopies> conflictCopiesNotices_;
    // In the row below the content, made with the view.
    PaneNoticeStack* noticeStack_ = nullptr;
    // The notice of the note whose file is gone, while it shows.
    QPointer<PaneNoticeView> fileGoneNotice_;
    bool hasToldLastRun_ = false;
    // The application's end has begun (beginEnding(),
    // saveContentAtTermination()).
    bool isEnding_ = false;
    std::unique_ptr<OpenFileWatcher> openFileWatcher_;
    // Waits for the path of a note or chat whose file is gone to hold a file
    // again.
    std::unique_ptr<PathReturnWatcher> pathReturnWatcher_;
    QTimer fileChangeCheck_;
    std::optional<std::pair<QUrl, NoteSearchMatch>> pendingSearchMatch_;
    ContentFindController* findController_ = nullptr;
    // The draft's own text, and the texts of items that could not be
    // written, kept in the draft file after it.
    UnwrittenNoteTexts unwrittenTexts_;
    QPointer<QWidget> paneView_;
    // Owns nothing: weak handles made from it expire with this pane.
    std::shared_ptr<int> assistantContextLifetime_ = std::make_shared<int>();
};

} // namespace quillmar
