#pragma once

#include "assistant/tools/NoteAssistantFileSnapshot.h"
#include "documents/ChangedFileText.h"
#include "documents/FileFinderWindow.h"
#include "documents/TextZoomControlling.h"
#include "documents/UnwrittenNoteTexts.h"
#include "markdown/MDFileTokenContext.h"
#include "markdown/MarkdownInsertEdit.h"
#include "platform/core/AtomicWrite.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileContentCheck.h"
#include "platform/core/FileError.h"
#include "platform/core/FileIdentity.h"
#include "platform/core/FileTime.h"
#include "platform/core/Range.h"
#include "platform/text/TextViewDelegate.h"
#include "secret/SecretContentEnvelope.h"
#include "secret/SecretContentError.h"
#include "secret/SecretContentMetadata.h"
#include "secret/SecretContentService.h"
#include "secret/SecretContentUnlock.h"
#include "secret/UnsavedSecretText.h"
#include "secret/views/NoteDialogs.h"
#include "secret/views/SecretContentViewControllerDelegate.h"
#include "sidebar/views/ContentFinder.h"
#include "storage/DriveOfPath.h"
#include "storage/UnwrittenEdit.h"
#include "theme/EdgeFadeContainerView.h"
#include "theme/SecretContentControlling.h"
#include "theme/ViewController.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

class QFrame;
class QMenu;

namespace quillmar {

class EdgeTopFadeContainerView;
class FileFinderWindow;
class FileModel;
class SectionModel;
class NoteFinder;
class NoteTextView;
class PreparedMarkdownText;
class PaneNoticeView;
class SecretContentViewController;
struct NoteSearchMatch;

// The controller of one note in the main pane. It hosts a NoteTextView and
// decides what it shows and whether it may be edited: a markdown note, a file
// shown as plain text, a read-only preview, the draft (a note without a file
// yet) or a secret note behind the lock screen. It writes edits back to the
// file saveDelay after the last change, keeps the file model's caret
// selections, zooms the text, and answers the secret-content, zoom and find
// commands the main pane forwards to it.
//
// The delayed save and the Save command take the text on the main thread
// and write it on a queue of the note's own, one write at a time, so that a
// drive slow to flush never holds up the typing; the outcome is taken back
// on the main thread. Text typed meanwhile stays unsaved for the next save.
// Every other save (leaving the note, the quit, a lock) waits for a write
// under way and then writes what is newer before returning.
//
// Saving never reports success it did not have: a write that fails shows
// "Unable to Save File" and keeps the changes unsaved, so the next save (the
// next edit, the Save command, a lock, leaving the note) tries again. A
// secret note is written only sealed under its password, and never when the
// file's envelope cannot be read. Until a save succeeds, the text is on no
// disk whole, so a copy of it is kept aside where a termination keeps it: in
// the draft (through the host), or sealed in the "Local" source folder for a
// secret note (UnsavedSecretText). Each failure replaces the copy of the one
// before, and the save that succeeds removes it.
//
// Nor does a save replace a version of the file that the note has not seen:
// the controller keeps the identity of the version it last read or wrote
// (FileIdentity) with the digest of its bytes, and a save that finds other
// bytes on disk keeps that version beside the note as a conflict copy and
// announces it ("ConflictCopyKept"). A change made by others while nothing is
// unsaved is loaded instead, as one step of the undo history, with the carets
// and the top line kept in place. Which version is on disk is told by its
// bytes, read off the main thread (FileContentCheck), never by its time,
// size and inode alone.
//
// Nor does a delayed save bring back a file that another program deleted or
// moved away: it finds nothing at the path, keeps the text and the edits,
// and tells the host (fileWentMissing), which follows the file or tells the
// person. Only text that is on no disk (typed since the last read or write)
// is written where it was, by a save the host asks for when the note is
// left, or by the Save command and saveAgain(); and only onto the drive the
// note was read from. Where another one is there now (the note's drive is
// unplugged, and its mount point, a folder of the system disk, is left), the
// text is kept aside instead, as after a failed save, and goes to the note
// once the drive is back. A note that is a symbolic link is gone, or on a
// drive that is away, as the file it leads to is.
//
// A file whose name is not valid UTF-8 is shown read-only (see
// FileModel::readOnlyReason()).
//
// Main thread only.
class NoteViewController : public ViewController,
                           public SecretContentControlling,
                           public TextZoomControlling,
                           public ContentFinding,
                           public SecretContentViewControllerDelegate,
                           public TextViewDelegate {
    Q_OBJECT
public:
    struct Environment {
        // From the last edit to the write of the file.
        std::chrono::milliseconds saveDelay{3000};
        NoteDialogs dialogs = NoteDialogs::standard();
        // Its password memory also serves the lock screen's biometric unlock.
        SecretContentService secretService;
        // The sources in order, where wiki links look for notes; none asks
        // SourceService.
        std::function<QList<std::shared_ptr<SectionModel>>()> sections;
        // Opens a linked note in the main pane (the preview's "Open").
        std::function<void(const QUrl&)> openLinkedNote;
        // Keeps the text of a plain note that could not be written in the
        // draft, in place of the copy kept of it before, until dropFromDraft()
        // with its path; answers where, none when it could not. awaited is
        // the version the text was edited from, on its drive, while the
        // note's drive is away: the text waits for it
        // (UnwrittenNoteTexts::keep()). None keeps nothing.
        std::function<std::optional<QString>(
            const UnwrittenEdit& edit,
            const std::optional<UnwrittenNoteTexts::AwaitedNote>& awaited)>
            keepInDraft;
        std::function<void(const QString& path)> dropFromDraft;
    };

    explicit NoteViewController(QObject* parent = nullptr);
    explicit NoteViewController(Environment environment, QObject* parent = nullptr);
    ~NoteViewController() override;

    // Loads the view when needed.
    NoteTextView* textView();
    EdgeTopFadeContainerView* topFadeView() const { return topFadeView_; }
    SecretContentViewController* secretContentViewController() const { return lockScreen_; }

    // --- Loading ----------------------------------------------------------------------
    // A markdown note whose text was read already, with the selections to
    // restore and the storage prepared off the main thread for a long note.
    // readVersion is the version of the file the text was read from, taken
    // before the read; without it, the file's version now with modifiedDate
    // (taken before the read) counts (FileIdentity::asRead()).
    void show(std::shared_ptr<FileModel> fileModel, const QString& text,
              const std::optional<QList<Range>>& selectedRanges,
              std::optional<FileTime> modifiedDate,
              const std::shared_ptr<PreparedMarkdownText>& prepared,
              std::optional<FileIdentity> readVersion = std::nullopt);
    // A file of another kind shown as editable plain text.
    void showPlainText(std::shared_ptr<FileModel> fileModel, const QString& text,
                       std::optional<FileTime> modifiedDate,
                       std::optional<FileIdentity> readVersion = std::nullopt);
    // A secret file behind the lock screen, shown from the file's header
    // alone, so that a large note shows locked without being read whole; a
    // file that is no longer secret is loaded normally. One whose envelope
    // cannot be read stays locked, read only and never written, with "Unable
    // to read this content." shown.
    void showLocked(std::shared_ptr<FileModel> fileModel, std::optional<FileTime> modifiedDate);
    // The draft, with the URL its media are placed beside.
    void showDraft(const QString& text, const std::optional<QUrl>& noteURL);
    // After the host saved the draft as a file: edits go on in that file.
    // written is what the save put there; none looks at the file.
    void didSaveDraft(std::shared_ptr<FileModel> fileModel,
                      std::optional<FileIdentity> written = std::nullopt);
    // A read-only preview; text none reads the file.
    void showPreview(std::shared_ptr<FileModel> fileModel, const std::optional<QString>& text,
                     const std::optional<QUrl>& sourceURL, std::optional<FileTime> modifiedDate);
    // Reads the file and shows it; a secret file comes back locked. An
    // unreadable file changes nothing.
    void load(std::shared_ptr<FileModel> fileModel);
    // Reloads when the file on disk is another version than the one last read
    // or written, unless edits are unsaved: they are written at the next
    // save, which keeps the version on disk as a conflict copy. Where the
    // digest of that version is known, the file's bytes are compared with it
    // off the main thread and the reload follows once they differ; the same
    // bytes under a new identity (touched, re-mounted) are that version. The
    // carets, the selections and the line at the top of the view stay where
    // they map in the new text. The file is read and compared with the text
    // shown off the main thread; the change is shown when that is done,
    // unless the text was edited meanwhile (the edits win) or another load
    // came first. A secret note whose file still holds the sealed bytes last
    // read or written (only touched, or copied back) stays as it is, unlocked
    // or locked, unsaved edits and all.
    void reloadIfFileChanged();
    // The bytes on disk are being read to tell which version is there.
    bool isCheckingVersionOnDisk() const { return versionCheck_.isRunning(); }
    // Reads the file again and shows it that way, whatever version it is,
    // before returning; nothing while edits are unsaved.
    void reloadFromDisk();
    // A changed file is being read and compared with the text shown.
    bool isReloading() const { return isReloading_; }
    // Reveals a search match of the current text; nothing while locked.
    void revealSearchMatch(const NoteSearchMatch& match);

    // --- Saving -------------------------------------------------------------------------
    // Writes the text when it has unsaved changes.
    void saveChanges();
    // The same at a termination, where nobody may be there to answer an
    // alert: none is shown, the changes stay unsaved, and what could not be
    // written is kept aside as after any failed save. So are edits that wait
    // for Secret Content to be turned on or off (the assistant's), as the
    // termination does not see that end: sealed, as the note is or is
    // becoming secret.
    void saveChangesAtTermination();
    // The Save command: the draft asks its host to save it as a note;
    // otherwise the selections and the text are saved.
    void saveDocument();
    // Copies the text view's selections into the file model.
    void saveSelections();
    // Starts or restarts the delayed save.
    void scheduleSave();
    // A delayed save waits for its time, for the check of the version on
    // disk it needs first, or for its write to end.
    bool hasPendingSave() const {
        return saveTimer_.isActive() || saveAfterCheck_ != SaveAfterCheck::none ||
               writeInFlight_.has_value();
    }
    // Whether saves write the note's file: a file is shown editable, not as
    // a draft, a preview, a locked secret or a read-only file.
    bool writesItsFile() const;

    // --- The file gone from its path ------------------------------------------------------
    // Another program deleted the file or moved it away: the text stays, and
    // delayed saves wait.
    bool isFileGone() const { return isFileGone_; }
    void setFileGone();
    // The file is back where the controller is bound (the host followed a
    // move, or it came back): saves go on.
    void fileWasFound();
    // Writes the whole text where the file was, unsaved edits or not; a
    // failure is shown as any save's is. While the note's drive is away,
    // nothing is written: unsaved text is kept aside (isDriveAway() says so
    // afterwards).
    void saveAgain();
    // The note's file is gone, and the folder in its place lies on another
    // drive than the note's folder did (DriveOfPath): its drive is away, and
    // no write goes there. Until the file is found again.
    bool isDriveAway() const { return isDriveAway_; }
    // The drive is away and the unsaved text kept aside, where it waits for
    // the drive: leaving the note loses nothing.
    bool isTextKeptForDrive() const { return isDriveAway_ && keptTextPlace(); }
    // Where the text is kept aside while it is on no disk whole (see above);
    // none otherwise.
    std::optional<QString> keptTextPlace() const;
    // Removes the copy of the text kept aside: the person let the text go
    // (discarded or trashed the note, or quit without it).
    void dropKeptText();

    // --- State ---------------------------------------------------------------------------
    const std::shared_ptr<FileModel>& fileModel() const { return fileModel_; }
    // Rebinds to another model of the same file (a move, a reselection).
    void setFileModel(std::shared_ptr<FileModel> fileModel);
    bool shouldSaveData() const { return shouldSaveData_; }
    const std::optional<FileTime>& modifiedDate() const { return modifiedDate_; }
    // The version of the file last read or written; none without one.
    const std::optional<FileIdentity>& seenVersion() const { return seenVersion_; }
    bool isLoadingContent() const { return isLoadingContent_; }
    const std::optional<SecretContentMetadata>& secretMetadata() const { return secretMetadata_; }
    bool isPreviewMode() const { return isPreviewMode_; }
    bool isPlainTextMode() const { return isPlainTextMode_; }
    bool isDraft() const { return isDraft_; }
    // The secret note's text is hidden behind the lock screen.
    bool isLocked() const;
    bool hasSecretPassword() const { return secretPassword_.has_value(); }
    // Secret content is being turned on or off: the note's file is sealed or
    // written back plain off the main thread; meanwhile the text is
    // read-only, nothing is saved, reloaded or locked, and a notice says so.
    bool isTogglingSecretContent() const { return secretContentNotice_ != nullptr; }
    PaneNoticeView* secretContentNotice() const { return secretContentNotice_; }

    // Set by the host: the draft's text at every save of the draft, and the
    // Save command in draft mode.
    std::function<void(const QString&)> onDraftChange;
    std::function<void()> onDraftSave;

    // --- Commands ------------------------------------------------------------------------
    bool canInsertMarkdown() const;
    // Wraps the selection in the construct or inserts its template, as an
    // edit of the note; nothing when canInsertMarkdown() is false.
    void insertMarkdown(MarkdownInsertItem item);
    ContentFinder* contentFinder() override;

    bool canToggleSecretContent() const override;
    bool isSecretContent() const override;
    bool isSecretContentUnlocked() const override;
    void setSecretContentEnabled(bool enabled) override;
    bool lockSecretContent() override;

    bool canZoomIn() const override;
    bool canZoomOut() const override;
    void zoomIn() override;
    void zoomOut() override;

    // The outcome of trying a password on the locked note; superseded when
    // the note was loaded, closed or unlocked otherwise meanwhile.
    enum class UnlockOutcome { unlocked, incorrectPassword, failed, superseded };
    using UnlockCompletion =
        std::function<void(UnlockOutcome outcome, const QString& failureDescription)>;
    // Verifies the password against the header the lock screen shows, then
    // reads the file once, decrypts the note and prepares a long one off the
    // main thread (checking the password again against the file as read),
    // and shows it. The note is unlocked only when all of it succeeds; a
    // failure keeps it locked and passes the error's description. The
    // completion runs on the main thread, once, unless the controller goes
    // first: at once when the header refuses the password, else when the
    // read is done. A newer unlock, or any load, supersedes one that runs.
    void unlockSecretContent(const QString& password, UnlockCompletion completion);
    // An unlock's read of the file runs.
    bool isUnlocking() const { return pendingUnlock_.has_value(); }
    void secretContentViewControllerDidProvidePassword(SecretContentViewController* controller,
                                                       const QString& password) override;

    void setUpAppearance() override;
    void applyTheme() override;

    // --- Linked notes -------------------------------------------------------------------------
    // A click on a wiki link: the target's preview, or the caret in the link
    // with the offer to create it. True when handled.
    bool openFileLink(const QUrl& link, std::int64_t characterIndex);
    // Shows, updates or closes the list of notes for the wiki link at the caret.
    void updateLinkedFileAutocomplete();
    void dismissLinkedFileAutocomplete();
    // At most autocompleteLimit notes whose names contain the term, or one row
    // to create it when none does.
    QList<LinkedFileAutocompleteAction> autocompleteActions(const QString& term) const;
    void applyAutocompleteAction(const LinkedFileAutocompleteAction& action);
    FileFinderWindow* fileFinderWindow() const { return fileFinderWindow_; }
    // The read-only preview of a linked note while it is shown.
    NoteViewController* linkedFilePreview() const { return linkedFilePreview_.get(); }
    QFrame* linkedFilePreviewPopover() const { return linkedFilePreviewPopover_; }
    void openLinkedFilePreviewNote();
    static constexpr qsizetype autocompleteLimit = 8;
    // What a preview shows of a file that cannot be read.
    static QString previewUnavailableText();

    // --- The assistant's reads and edits ------------------------------------------------------
    // The note as the assistant reads it: the editor's text, versioned with
    // its selections (every caret in the editor's order). None in preview
    // mode, while locked, or without a file.
    std::optional<NoteAssistantFileSnapshot> assistantFileSnapshot();
    // {"path", "type", "version", "selections": [{"id": "selection_<n>",
    // "range", "text"}]}; a null path, type "unknown" and no selections
    // without a snapshot.
    QJsonObject assistantSelections();
    // A locked note asks the user for its password in a modal prompt until it
    // unlocks or the user cancels; anything else answers unlocked at once.
    QJsonObject assistantRequestSecretAccess();
    // The edits run only when expectedPath is the open file and
    // expectedVersion the current version; otherwise a conflict with the
    // current version. The note is saved at once.
    QJsonObject assistantReplaceFile(const QString& content, const QString& expectedPath,
                                     const QString& expectedVersion);
    // Replaces every current selection by the content given for its id, all
    // in one change or none at all, and selects the new texts.
    QJsonObject assistantReplaceSelections(const QJsonArray& replacements,
                                           const QString& expectedPath,
                                           const QString& expectedVersion);

    // --- Text view delegate ----------------------------------------------------------------
    bool textViewShouldChangeText(TextView* view, Range range, const QString* replacement) override;
    void textDidChange(TextView* view) override;
    void textViewDidChangeSelection(TextView* view) override;
    bool textViewDoCommand(TextView* view, const QString& command) override;
    bool textViewClickedOnLink(TextView* view, const QVariant& link,
                               std::int64_t characterIndex) override;
    void textViewWillShowMenu(TextView* view, QMenu& menu) override;

signals:
    // The toolbar should validate its items again (lock state, modes).
    void commandsChanged();
    // A delayed save found nothing at the file's path and wrote nothing.
    void fileWentMissing();
    // A save wrote the text where the file was gone from.
    void savedAgain();
    // A save put bytes of the note at its path (all of them, or part of
    // them where a write in place failed).
    void wroteFile();
    // The first edit since the last read or write, made while the file is
    // gone: leaving the note now writes it back, or keeps it aside while the
    // drive is away.
    void editedWhileFileGone();
    // A write was held back, as the note's drive is away (isDriveAway()),
    // and the text kept aside (keptTextPlace()).
    void driveWentAway();

protected:
    QWidget* loadView() override;
    void viewDidLayout() override;

private:
    // Why a save wrote nothing: the description of the failure, whether it
    // is a secret note's (which has alerts of its own), whether the note's
    // drive is away (which the host tells of instead), and the write's own
    // failure where the description does not tell it (a secret note's says
    // only that nothing was sealed).
    struct SaveFailure {
        QString description;
        bool isSecret = false;
        bool isDriveAway = false;
        QString writeFailure;

        // For the log and the record of kept text.
        QString reason() const { return writeFailure.isEmpty() ? description : writeFailure; }
    };
    // saveChanges() without showing the failure; the text is kept aside
    // after a failure, and the copy removed after a write.
    std::optional<SaveFailure> writeChanges(const std::optional<FileIdentity>& versionOnDisk);
    std::optional<SaveFailure> writeText(const std::optional<FileIdentity>& versionOnDisk);
    // The failure of writing the file anew where nothing is now, when the
    // folder there is on another drive than the note's folder was.
    std::optional<SaveFailure> driveAwayFailure() const;
    // Takes seenFolder_ for the file seen now.
    void recordSeenFolder();
    // Keeps the text aside, in place of the copy kept before: sealed for a
    // note that is or is becoming secret, in the draft otherwise, where it
    // waits for the version seen when the note's drive is away.
    void keepTextAside(const QString& failure, bool isDriveAway = false);
    // An edit of the text: unsaved until the delayed save writes it.
    void recordUnsavedEdit();
    // show() with the file's secret state as it was read with the text.
    void show(std::shared_ptr<FileModel> fileModel, const QString& text,
              const std::optional<QList<Range>>& selectedRanges,
              std::optional<FileTime> modifiedDate,
              const std::shared_ptr<PreparedMarkdownText>& prepared,
              const std::optional<SecretContentState>& state,
              std::optional<FileIdentity> readVersion);
    void finishLoading(std::optional<FileTime> modifiedDate,
                       std::optional<FileIdentity> readVersion = std::nullopt);
    // Remembers the version of the file the text was read from (see show()).
    void recordReadVersion(std::optional<FileTime> modifiedDate,
                           std::optional<FileIdentity> readVersion = std::nullopt);
    // Remembers the version a save wrote; none looks at the file.
    void recordWrittenVersion(std::optional<FileIdentity> written);
    // Reads the file and shows it anew; a secret file comes back locked.
    void readAndShow();
    enum class Reading { atOnce, inBackground };
    // The reload of both change checks: an open cell's edit is written into
    // the note first, and anything unsaved wins.
    void reload(Reading reading);
    // Reads the file and compares it with the text shown, then shows it as a
    // change of that text (showChangedText()).
    void readChangedText(Reading reading);
    // The file's text, changed by others, in place of the text shown: one
    // undo step, the carets and the top line kept where they map. Nothing
    // when a later read or a load superseded this one (generation), or edits
    // wait to be saved; checked anew when the text shown is not the one
    // compared.
    void showChangedText(std::uint64_t generation, ChangedFileText changed);
    // Drops the result of a read under way.
    void supersedeReload();
    // The delayed save: none while the file is gone, but for the copy kept
    // aside while the drive is away.
    void saveAfterDelay();
    // Writes the text; versionOnDisk, when given, is what a check found on
    // disk just before (SaveGuard::setVersionOnDisk()).
    void saveChanges(const std::optional<FileIdentity>& versionOnDisk);
    // Saves at once, or, where the version on disk must be judged before
    // the rename (the last save found that the file system cannot exchange
    // names), once a check has read it off the main thread. Asked for
    // while a write runs, it follows once that write is taken in.
    void saveCheckingFirst(bool isDelayedSave);
    // What a save written off the main thread did, taken back on it.
    struct WrittenInBackground {
        std::optional<SaveFailure> failure;
        // Nothing was at the path to replace: the file was moved or deleted
        // while the text was on its way.
        bool foundNothing = false;
        // A note's write, for its file model to finish.
        std::optional<std::expected<void, FileError>> noteOutcome;
        std::optional<FileIdentity> written;
        std::optional<FileIdentity> partlyWritten;
        bool judgedBeforeRename = false;
        QList<KeptConflictCopy> conflictCopies;
    };
    // The write of the text as the note is shown now (a markdown note, plain
    // text or a secret note), for any thread; none where the save runs on
    // the main thread: there is nothing to write, or the file is new, gone,
    // or on a drive that is away.
    std::optional<std::function<WrittenInBackground()>> writeForBackground(const QString& text);
    // Writes the text on the note's save queue (saveChanges() where that
    // cannot be done) and takes the outcome back once the write ends.
    void saveInBackground(const std::optional<FileIdentity>& versionOnDisk, bool isDelayedSave);
    // Takes in the outcome of the write under way, waiting for it to end; a
    // failure keeps the text aside, and is shown when showsFailure.
    void takeWriteInFlight(bool showsFailure = true);
    // The same, before a save that writes on the main thread: a save asked
    // for meanwhile is that one.
    void finishWriteInFlight(bool showsFailure = true);
    // Runs the save asked for while the write ran, where text is unsaved.
    void saveAskedDuringWrite();
    // The same as saveChanges() does with the outcome of its own write.
    void showSaveFailure(const SaveFailure& failure);
    // Whether the version last read or written is known by its bytes, so
    // that only the bytes on disk tell whether it is still there.
    bool comparesContent() const;
    // Starts reading the file's bytes off the main thread.
    void checkVersionOnDisk();
    void versionOnDiskFound(const std::optional<FileIdentity>& onDisk);
    // The file may be read but not written (its name is not valid UTF-8).
    bool isReadOnlyFile() const;
    void setContent(const QString& text, const std::shared_ptr<PreparedMarkdownText>& prepared,
                    const std::optional<QList<Range>>& selectedRanges);
    void setPreviewMode(bool preview);
    void bindFile(std::shared_ptr<FileModel> fileModel);
    // The path of the file shown, none without one.
    std::optional<QString> shownFilePath() const;
    void clearSecretState();
    void cancelPendingSave();
    void recordAccess() const;
    void updateSecretContentPresentation();
    void installSecretContentViewController();
    void clearLockScreenPassword();
    void showLockScreenError(const QString& text);
    void handleUnlockPassword(const QString& password);
    void
    finishUnlock(std::uint64_t generation, const QString& password,
                 std::expected<SecretContentUnlock::Unlocked, SecretContentUnlock::Refusal> opened,
                 const std::shared_ptr<PreparedMarkdownText>& prepared,
                 const UnlockCompletion& completion);
    // Drops an unlock whose read runs: its result will change nothing.
    void cancelPendingUnlock();
    // The assistant's unlock, waited for in an event loop of its own.
    UnlockOutcome unlockAndWait(const QString& password, QString* failureDescription);
    // When the file holds the sealed bytes last read or written, takes its
    // version as seen and answers true.
    bool keepsUnchangedSealedFile();
    // The stamp of the secret file as it is now, when that is the version
    // last read or written.
    void recordSealedStamp();
    void presentSecretContentSetup();
    // What the main thread does with the result of work on the note's file.
    using SecretContentToggleEnd = std::function<void(NoteViewController&)>;
    // Runs work that turns the note's file secret or plain off the main
    // thread, behind a notice with the text; a large note takes seconds to
    // read, encrypt or decrypt, and write.
    void toggleSecretContentInBackground(const QString& notice,
                                         std::function<SecretContentToggleEnd()> work);
    // Seals the file under the password; the setup is asked again when that
    // fails.
    void sealFile(const QString& password);
    // written: what the seal put at the path, when it wrote.
    void finishSealing(const QString& password,
                       const std::expected<SecretContentMetadata, SecretContentError>& enabled,
                       const std::optional<FileIdentity>& written);
    void presentTurnOffSecretContent();
    // Writes the file back plain, decrypted with the password.
    void unsealFile(const QString& password);
    void finishUnsealing(const std::expected<void, SecretContentError>& disabled,
                         const std::optional<FileIdentity>& written);
    void adjustZoom(double delta);
    QList<std::shared_ptr<SectionModel>> sections() const;
    void showLinkedFileAutocomplete(const MDFileTokenContext& context, bool force);
    void linkedFileAutocompleteDidDismiss(FileFinderWindow* window);
    // An edit of the text other than a chosen title being written lets the
    // list open again on the chosen link.
    void linkedFileTextDidChange();
    std::expected<MDLinkedFileMatch, FileError> createLinkedNote(const QString& name);
    void replaceLinkContent(Range range, const QString& title);
    void showLinkedFilePreview(const MDLinkedFileMatch& match, std::int64_t characterIndex);
    QRect rectForCharacterRange(Range range);
    std::optional<QUrl> fileURL() const;
    QList<Range> assistantSelectedRanges();
    // The failure of an edit that may not run: none when the note is readable,
    // expectedPath is its file and expectedVersion its current version.
    std::optional<QJsonObject> assistantEditRefusal(const QString& expectedPath,
                                                    const QString& expectedVersion,
                                                    const QString& versionMismatchError);
    QJsonObject finishAssistantEdit();

    Environment environment_;
    QPointer<NoteTextView> textView_;
    QPointer<EdgeTopFadeContainerView> topFadeView_;
    // A child controller, owned through the children list.
    SecretContentViewController* lockScreen_ = nullptr;
    QPointer<NoteFinder> finder_;
    QTimer saveTimer_;
    QPointer<FileFinderWindow> fileFinderWindow_;
    std::optional<MDFileTokenContext> linkedFileAutocompleteContext_;
    // Set while the controller itself writes a chosen title into the text.
    bool suppressLinkedFileAutocompleteUpdate_ = false;
    // Where the link whose row was chosen begins (its "[["): the list stays
    // closed there, however the caret comes back, until the text is edited.
    std::optional<std::int64_t> chosenLinkLocation_;
    bool suppressLinkedFileAutocompleteForNavigation_ = false;
    QPointer<QFrame> linkedFilePreviewPopover_;
    std::unique_ptr<NoteViewController> linkedFilePreview_;

    bool shouldSaveData_ = false;
    std::optional<FileTime> modifiedDate_;
    std::optional<FileIdentity> seenVersion_;
    // Where the folder of the file lay while seenVersion_ was there: a drive
    // whose folder in its place lies elsewhere is away.
    std::optional<DriveOfPath::Place> seenFolder_;
    // Reads the version on disk for the change checks and for saves that
    // wait for it.
    FileContentCheck versionCheck_;
    // What follows the running check: none (a change check), a delayed
    // save or the Save command.
    enum class SaveAfterCheck { none, delayed, command };
    SaveAfterCheck saveAfterCheck_ = SaveAfterCheck::none;
    // The last save had to judge the version on disk before its rename.
    bool judgesBeforeRename_ = false;
    bool isLoadingContent_ = false;
    std::optional<SecretContentMetadata> secretMetadata_;
    // The file holds the secret marker but its envelope cannot be decoded:
    // it is shown locked, can never be unlocked here, and is never written.
    bool hasUnreadableSecret_ = false;
    bool isSecretUnlocked_ = true;
    std::optional<QString> secretPassword_;
    // The stamp of the secret file as last read or written; none for a
    // plain note or when it is not known.
    std::optional<SecretEnvelopeStamp> sealedStamp_;
    // Counts unlocks and loads, so that a late unlock result is recognised.
    std::uint64_t unlockGeneration_ = 0;
    // The number of the latest read of a changed file; a load supersedes it too.
    std::uint64_t reloadGeneration_ = 0;
    bool isReloading_ = false;
    // Raised to stop the preparation of the running unlock; none without one.
    std::optional<dispatch::CancellationFlag> pendingUnlock_;
    // Shown while the file is sealed or written back plain; none otherwise.
    QPointer<PaneNoticeView> secretContentNotice_;
    bool isPreviewMode_ = false;
    bool isPlainTextMode_ = false;
    bool isDraft_ = false;
    bool isFileGone_ = false;
    bool isDriveAway_ = false;
    // The copy of the text kept aside after a failed save: in the draft, or
    // sealed.
    struct KeptInDraft {
        // The path the note had when it was kept.
        QString notePath;
        QString draftPath;
    };
    std::optional<KeptInDraft> keptInDraft_;
    std::optional<UnsavedSecretText::SealedCopy> keptSealed_;
    // The password Secret Content is being turned on with, while it is.
    std::optional<QString> sealingPassword_;
    // The assistant's unlock prompt is showing: a second request waits for
    // no second prompt.
    bool isAskingAssistantForPassword_ = false;
    // The save whose write runs off the main thread: the text it writes, to
    // the file at path, and its outcome once there.
    struct WriteInFlight {
        std::uint64_t number = 0;
        QString text;
        QString path;
        QUrl url;
        bool isDelayedSave = false;
        std::shared_future<WrittenInBackground> outcome;
    };
    std::optional<WriteInFlight> writeInFlight_;
    std::uint64_t writesStarted_ = 0;
    // A save asked for while a write ran (whether it was the delayed one):
    // it runs once that write is taken in.
    std::optional<bool> saveAfterWrite_;
    // A change check found the file changed while a write ran.
    bool reloadAfterWrite_ = false;
    // Made at the first write off the main thread.
    std::unique_ptr<dispatch::SerialQueue> saveQueue_;
    std::shared_ptr<FileModel> fileModel_;
};

} // namespace quillmar
