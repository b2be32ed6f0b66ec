#include "documents/NoteViewController.h"

#include "documents/InsertMarkdownMenu.h"
#include "documents/UnwrittenNoteTexts.h"
#include "editor/NoteTextView.h"
#include "editor/PreparedMarkdownText.h"
#include "platform/core/AtomicWrite.h"
#include "platform/core/FileIdentity.h"
#include "platform/core/FileReading.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PosixFile.h"
#include "platform/text/LayoutManager.h"
#include "secret/SecretContentEnvelope.h"
#include "secret/UnsavedSecretText.h"
#include "secret/views/SecretContentViewController.h"
#include "sidebar/NoteSearchMatch.h"
#include "sidebar/views/NoteFinder.h"
#include "storage/ApplicationStateStore.h"
#include "storage/FileModel.h"
#include "storage/ItemNames.h"
#include "storage/Notifications.h"
#include "storage/SystemService.h"
#include "theme/EdgeFadeContainerView.h"
#include "theme/InterfaceFonts.h"
#include "theme/ThemeService.h"
#include "widgets/MDTableViewController.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QTimer>

namespace quillmar {

namespace {

// The fade strip over the top edge of the text. The text starts below it,
// so a note scrolled to its top shows its first line whole; lines scrolled
// further up fade out under the strip.
constexpr int topFadeHeight = 28;

// The header alone: a secret note shows locked without being read whole.
std::optional<SecretContentState> secretStateOf(const FileModel& file) {
    const auto header = SecretContentEnvelope::readHeader(file.url().toLocalFile());
    return header ? std::optional(header->state) : std::nullopt;
}

QString unableToSaveTitle() {
    //: Alert title
    return QCoreApplication::translate("NoteViewController", "Unable to Save File");
}

// What failed, and what the person can do while the text is only in the editor.
QString unableToSaveText(const QString& failure) {
    //: Alert text after a note could not be saved; %1 is the reason (which file, what failed)
    return QCoreApplication::translate(
               "NoteViewController",
               "%1\n\nYour text is still in the editor. To keep it, copy it (Ctrl+A, then Ctrl+C) "
               "into a note in another folder, or save again (Ctrl+S) once the problem is solved.")
        .arg(failure);
}

} // namespace

NoteViewController::NoteViewController(QObject* parent)
    : NoteViewController(Environment(), parent) {}

NoteViewController::NoteViewController(Environment environment, QObject* parent)
    : ViewController(parent)
    , environment_(std::move(environment)) {
    auto lockScreen = std::make_unique<SecretContentViewController>(
        SecretContentViewController::Environment{environment_.secretService.passwordMemory(), {}});
    lockScreen_ = lockScreen.get();
    addChild(std::move(lockScreen));
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(environment_.saveDelay);
    connect(&saveTimer_, &QTimer::timeout, this, &NoteViewController::saveAfterDelay);
}

NoteViewController::~NoteViewController() {
    dismissLinkedFileAutocomplete();
    if (linkedFilePreviewPopover_) {
        linkedFilePreviewPopover_->close();
    }
    if (textView_) {
        textView_->setDelegate(nullptr);
    }
    lockScreen_->setDelegate(nullptr);
    cancelPendingUnlock();
}

NoteTextView* NoteViewController::textView() {
    view();
    return textView_;
}

QWidget* NoteViewController::loadView() {
    auto* root = new QWidget;
    auto* layout = new QGridLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new NoteTextView(root);
    text->configureEditor();
    text->setTextContainerInset(QSizeF(text->textContainerInset().width(), topFadeHeight));
    layout->addWidget(text, 0, 0);
    auto* fade = new EdgeTopFadeContainerView(root);
    fade->setFixedHeight(topFadeHeight);
    fade->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(fade, 0, 0, Qt::AlignTop);
    textView_ = text;
    topFadeView_ = fade;
    // Typing in a table cell is typing in the note.
    connect(text, &NoteTextView::cellEditChanged, this, [this] {
        if (!isLoadingContent_ && !isPreviewMode_) {
            recordUnsavedEdit();
        }
    });
    return root;
}

void NoteViewController::setUpAppearance() {
    textView_->mediaAttachmentNoteURL = fileModel_ ? fileModel_->url() : QUrl();
    textView_->setTextFont(textView_->baseFont);
    textView_->setDelegate(this);
    ViewController::setUpAppearance();
    installSecretContentViewController();
}

void NoteViewController::applyTheme() {
    ViewController::applyTheme();
    if (!isViewLoaded()) {
        return;
    }
    QWidget* pane = view();
    QPalette palette = pane->palette();
    palette.setColor(QPalette::Window, isPreviewMode_ ? QColor(Qt::transparent)
                                                      : ThemeService::shared().color(
                                                            ThemeColorKey::commonBackground));
    pane->setPalette(palette);
    pane->setAutoFillBackground(!isPreviewMode_);
    topFadeView_->setHidden(isPreviewMode_);
    lockScreen_->setDrawsBackground(!isPreviewMode_);
    lockScreen_->applyTheme();
}

void NoteViewController::viewDidLayout() {
    if (textView_) {
        textView_->updateAttachmentsIfNeeded();
    }
}

void NoteViewController::installSecretContentViewController() {
    if (lockScreen_->view()->parentWidget() == view()) {
        return;
    }
    lockScreen_->setDelegate(this);
    // Over the text and the fade: the lock screen fills the whole pane.
    static_cast<QGridLayout*>(view()->layout())->addWidget(lockScreen_->view(), 0, 0);
    updateSecretContentPresentation();
}

// --- State --------------------------------------------------------------------------------

QString NoteViewController::previewUnavailableText() {
    //: File preview placeholder
    return tr("Preview is not available for this file.");
}

bool NoteViewController::isLocked() const {
    return isSecretContent() && !isSecretUnlocked_;
}

void NoteViewController::setFileModel(std::shared_ptr<FileModel> fileModel) {
    fileModel_ = std::move(fileModel);
    // Moved by the person or found moved: the folder it is in now.
    recordSeenFolder();
    if (isViewLoaded()) {
        textView_->mediaAttachmentNoteURL = fileModel_ ? fileModel_->url() : QUrl();
    }
}

void NoteViewController::bindFile(std::shared_ptr<FileModel> fileModel) {
    view();
    // Its outcome belongs to the file shown until now.
    finishWriteInFlight();
    cancelPendingUnlock();
    // A reload that reads meanwhile shows nothing.
    supersedeReload();
    setFileModel(std::move(fileModel));
}

void NoteViewController::setPreviewMode(bool preview) {
    const bool changed = preview != isPreviewMode_;
    isPreviewMode_ = preview;
    if (changed && isViewLoaded()) {
        applyTheme();
    }
}

void NoteViewController::clearSecretState() {
    secretMetadata_.reset();
    hasUnreadableSecret_ = false;
    isSecretUnlocked_ = true;
    secretPassword_.reset();
    sealedStamp_.reset();
}

void NoteViewController::cancelPendingSave() {
    saveTimer_.stop();
}

void NoteViewController::recordAccess() const {
    if (fileModel_) {
        ApplicationStateStore::updateLastAccess(standardizedPath(fileModel_->url()),
                                                QDateTime::currentDateTime());
    }
}

void NoteViewController::recordReadVersion(std::optional<FileTime> modifiedDate,
                                           std::optional<FileIdentity> readVersion) {
    // A check under way compares with the version seen before.
    versionCheck_.cancel();
    saveAfterCheck_ = SaveAfterCheck::none;
    modifiedDate_ = modifiedDate;
    if (readVersion) {
        seenVersion_ = readVersion;
    } else {
        seenVersion_ =
            fileModel_
                ? FileIdentity::asRead(QFile::decodeName(fileModel_->nativePath()), modifiedDate)
                : std::nullopt;
    }
    recordSeenFolder();
}

void NoteViewController::recordWrittenVersion(std::optional<FileIdentity> written) {
    versionCheck_.cancel();
    saveAfterCheck_ = SaveAfterCheck::none;
    seenVersion_ = written      ? written
                   : fileModel_ ? FileIdentity::ofNativePath(fileModel_->nativePath())
                                : std::nullopt;
    modifiedDate_ = seenVersion_ ? std::optional(seenVersion_->modified) : std::nullopt;
    recordSeenFolder();
    emit wroteFile();
}

void NoteViewController::recordSeenFolder() {
    if (!seenVersion_ || !fileModel_) {
        seenFolder_.reset();
        return;
    }
    // Only while the file is there: the folder left where it was may be the
    // mount point of a drive that is away.
    if (!posix::isNothingAt(fileModel_->nativePath())) {
        seenFolder_ = DriveOfPath::folderPlaceOf(fileModel_->url().toLocalFile());
    }
}

bool NoteViewController::isReadOnlyFile() const {
    return fileModel_ && fileModel_->readOnlyReason().has_value();
}

void NoteViewController::setContent(const QString& text,
                                    const std::shared_ptr<PreparedMarkdownText>& prepared,
                                    const std::optional<QList<Range>>& selectedRanges) {
    isLoadingContent_ = true;
    chosenLinkLocation_.reset();
    textView_->setContent(text, prepared, selectedRanges.value_or(QList<Range>()));
}

void NoteViewController::finishLoading(std::optional<FileTime> modifiedDate,
                                       std::optional<FileIdentity> readVersion) {
    isLoadingContent_ = false;
    recordReadVersion(modifiedDate, readVersion);
    // The bytes shown let a save tell a version with the same bytes under a
    // new identity (touched, re-mounted) from a change; a reader that took
    // their digest already passed it in. A secret note's file holds its
    // envelope, never the text shown, so its text is not digested.
    if (seenVersion_ && !seenVersion_->contentDigest && !isPreviewMode_ && !isDraft_ &&
        !isSecretContent()) {
        seenVersion_ = seenVersion_->withContent(textView_->string().toUtf8());
    }
    shouldSaveData_ = false;
    cancelPendingSave();
    updateSecretContentPresentation();
}

// --- Loading -------------------------------------------------------------------------------

std::optional<QString> NoteViewController::shownFilePath() const {
    return fileModel_ ? std::optional(fileModel_->url().toLocalFile()) : std::nullopt;
}

void NoteViewController::show(std::shared_ptr<FileModel> fileModel, const QString& text,
                              const std::optional<QList<Range>>& selectedRanges,
                              std::optional<FileTime> modifiedDate,
                              const std::shared_ptr<PreparedMarkdownText>& prepared,
                              std::optional<FileIdentity> readVersion) {
    const auto state = secretStateOf(*fileModel);
    show(std::move(fileModel), text, selectedRanges, modifiedDate, prepared, state, readVersion);
}

void NoteViewController::show(std::shared_ptr<FileModel> fileModel, const QString& text,
                              const std::optional<QList<Range>>& selectedRanges,
                              std::optional<FileTime> modifiedDate,
                              const std::shared_ptr<PreparedMarkdownText>& prepared,
                              const std::optional<SecretContentState>& state,
                              std::optional<FileIdentity> readVersion) {
    view();
    isPlainTextMode_ = false;
    textView_->setRendersMarkdown(true);
    const auto previousPath = shownFilePath();
    const auto previousMetadata = secretMetadata_;
    bindFile(std::move(fileModel));
    environment_.secretService.forgetReplacedPassword(previousPath, *shownFilePath(),
                                                      previousMetadata, state);
    // A file that turned into an envelope since it was read goes behind the
    // lock screen, its earlier text unseen.
    if (state && state->isSecretPayload &&
        !(state->metadata && isSecretUnlocked_ && secretPassword_)) {
        showLocked(fileModel_, modifiedDate);
        return;
    }
    secretMetadata_ = state ? state->metadata : std::nullopt;
    hasUnreadableSecret_ = false;
    if (!isSecretContent()) {
        isSecretUnlocked_ = true;
        secretPassword_.reset();
        sealedStamp_.reset();
    }
    recordAccess();
    setContent(text, prepared, selectedRanges);
    finishLoading(modifiedDate, readVersion);
}

void NoteViewController::load(std::shared_ptr<FileModel> fileModel) {
    view();
    bindFile(std::move(fileModel));
    readAndShow();
}

void NoteViewController::readAndShow() {
    const auto state = secretStateOf(*fileModel_);
    if (state && state->isSecretPayload) {
        const auto version = FileIdentity::ofNativePath(fileModel_->nativePath());
        showLocked(fileModel_, version ? std::optional(version->modified) : std::nullopt);
        return;
    }
    const auto read = readVersionedUtf8FileAt(fileModel_->nativePath());
    if (!read) {
        return;
    }
    const auto& [text, version] = *read;
    const auto date = version ? std::optional(version->modified) : std::nullopt;
    show(fileModel_, text, fileModel_->selectedRanges(), date, nullptr, state, version);
}

void NoteViewController::supersedeReload() {
    ++reloadGeneration_;
    isReloading_ = false;
}

void NoteViewController::readChangedText(Reading reading) {
    supersedeReload();
    const std::uint64_t generation = reloadGeneration_;
    const QByteArray path = fileModel_->nativePath();
    if (reading == Reading::atOnce) {
        showChangedText(generation,
                        ChangedFileText::read(path, textView_->string(), isPlainTextMode_));
        return;
    }
    isReloading_ = true;
    std::optional<HeightEstimate> estimate;
    if (const LayoutManager* manager = textView_->layoutManager())
        estimate = manager->heightEstimate();
    dispatch::runInBackground([self = QPointer(this), generation, path, shown = textView_->string(),
                               plain = isPlainTextMode_, estimate]() mutable {
        ChangedFileText changed = ChangedFileText::read(path, std::move(shown), plain, estimate);
        dispatch::runOnMainThread([self, generation, changed = std::move(changed)]() mutable {
            if (self) {
                self->showChangedText(generation, std::move(changed));
            }
        });
    });
}

void NoteViewController::showChangedText(std::uint64_t generation, ChangedFileText changed) {
    if (generation != reloadGeneration_) {
        return;
    }
    isReloading_ = false;
    // Edited since: unsaved edits win, and their save keeps the version on
    // disk as a conflict copy.
    if (!changed.change || shouldSaveData_ || isLocked() || isSecretContent()) {
        return;
    }
    // Compared with a text that the editor no longer shows: compared anew
    // if the file still differs from what the note has seen.
    if (textView_->string() != changed.shownText) {
        reloadIfFileChanged();
        return;
    }
    changed.shownText = QString();
    isLoadingContent_ = true;
    textView_->showChangedText(std::move(*changed.change));
    finishLoading(changed.version ? std::optional(changed.version->modified) : std::nullopt,
                  changed.version);
}

void NoteViewController::showPlainText(std::shared_ptr<FileModel> fileModel, const QString& text,
                                       std::optional<FileTime> modifiedDate,
                                       std::optional<FileIdentity> readVersion) {
    view();
    setPreviewMode(false);
    isPlainTextMode_ = true;
    bindFile(std::move(fileModel));
    textView_->setRendersMarkdown(false);
    textView_->mediaAttachmentNoteURL = QUrl();
    textView_->mediaAttachmentSourceURL = QUrl();
    clearSecretState();
    setContent(text, nullptr, std::nullopt);
    finishLoading(modifiedDate, readVersion);
}

void NoteViewController::showPreview(std::shared_ptr<FileModel> fileModel,
                                     const std::optional<QString>& text,
                                     const std::optional<QUrl>& sourceURL,
                                     std::optional<FileTime> modifiedDate) {
    view();
    setPreviewMode(true);
    fileModel->setWillNotSave(true);
    bindFile(std::move(fileModel));
    textView_->mediaAttachmentSourceURL = sourceURL.value_or(QUrl());
    const auto state = secretStateOf(*fileModel_);
    if (state && state->isSecretPayload) {
        showLocked(fileModel_, modifiedDate);
        textView_->mediaAttachmentSourceURL = sourceURL.value_or(QUrl());
        return;
    }
    clearSecretState();
    textView_->setEditable(false);
    recordAccess();
    QString shown;
    if (text) {
        shown = *text;
    } else {
        shown = readUtf8File(fileModel_->url().toLocalFile()).value_or(previewUnavailableText());
    }
    setContent(shown, nullptr, std::nullopt);
    finishLoading(modifiedDate);
}

void NoteViewController::showDraft(const QString& text, const std::optional<QUrl>& noteURL) {
    view();
    finishWriteInFlight();
    isDraft_ = true;
    cancelPendingUnlock();
    supersedeReload();
    setPreviewMode(false);
    isPlainTextMode_ = false;
    textView_->setRendersMarkdown(true);
    fileModel_.reset();
    textView_->mediaAttachmentNoteURL = noteURL.value_or(QUrl());
    textView_->mediaAttachmentSourceURL = QUrl();
    clearSecretState();
    setContent(text, nullptr, std::nullopt);
    finishLoading(std::nullopt);
}

void NoteViewController::didSaveDraft(std::shared_ptr<FileModel> fileModel,
                                      std::optional<FileIdentity> written) {
    isDraft_ = false;
    bindFile(std::move(fileModel));
    recordWrittenVersion(std::move(written));
    shouldSaveData_ = false;
    cancelPendingSave();
    recordAccess();
    updateSecretContentPresentation();
}

void NoteViewController::reloadIfFileChanged() {
    // Secret content turned on or off replaces the file; its end takes that
    // version as seen.
    if (!fileModel_ || isTogglingSecretContent()) {
        return;
    }
    if (comparesContent()) {
        checkVersionOnDisk();
        return;
    }
    const auto current = FileIdentity::ofNativePath(fileModel_->nativePath());
    if (current != seenVersion_ && !keepsUnchangedSealedFile()) {
        reload(Reading::inBackground);
    }
}

bool NoteViewController::comparesContent() const {
    return fileModel_ && seenVersion_ && seenVersion_->contentDigest && !isLocked();
}

void NoteViewController::checkVersionOnDisk() {
    versionCheck_.start(
        fileModel_->nativePath(),
        [this](const std::optional<FileIdentity>& onDisk) { versionOnDiskFound(onDisk); });
}

void NoteViewController::versionOnDiskFound(const std::optional<FileIdentity>& onDisk) {
    const SaveAfterCheck save = std::exchange(saveAfterCheck_, SaveAfterCheck::none);
    const bool isSeenVersion = onDisk && seenVersion_ && onDisk->contentDigest &&
                               onDisk->contentDigest == seenVersion_->contentDigest;
    if (isSeenVersion) {
        // Touched, written back unchanged or re-mounted: the version seen,
        // under the identity it has now.
        seenVersion_ = onDisk;
        modifiedDate_ = onDisk->modified;
        recordSeenFolder();
    }
    switch (save) {
    case SaveAfterCheck::delayed:
        // Deleted or moved away while it was read: as when the delayed save
        // finds nothing at the path.
        if (!isFileGone_ && !onDisk && posix::isNothingAt(fileModel_->nativePath())) {
            emit fileWentMissing();
        } else if (!isFileGone_) {
            saveInBackground(onDisk, true);
        }
        return;
    case SaveAfterCheck::command:
        saveInBackground(onDisk, false);
        return;
    case SaveAfterCheck::none:
        // Nothing readable (gone, or changing while it was read) leaves the
        // next change event to tell.
        if (onDisk && !isSeenVersion) {
            reload(Reading::inBackground);
        }
        return;
    }
}

void NoteViewController::reloadFromDisk() {
    reload(Reading::atOnce);
}

void NoteViewController::reload(Reading reading) {
    if (!fileModel_ || shouldSaveData_) {
        // The text being written may be all that was unsaved: the file is
        // looked at again once the write is taken in.
        reloadAfterWrite_ = reloadAfterWrite_ || writeInFlight_.has_value();
        return;
    }
    // What an open table cell holds goes into the note first, as at quit: an
    // edit not written yet is unsaved then, and wins.
    textView_->writeBackCellEdits();
    if (shouldSaveData_) {
        return;
    }
    if (!isPlainTextMode_ && isLocked()) {
        const auto version = FileIdentity::ofNativePath(fileModel_->nativePath());
        showLocked(fileModel_, version ? std::optional(version->modified) : std::nullopt);
        return;
    }
    // A file that turned into an envelope goes behind the lock screen; a
    // secret note whose file turned plain is loaded anew.
    if (!isPlainTextMode_) {
        const auto state = secretStateOf(*fileModel_);
        if ((state && state->isSecretPayload) || isSecretContent()) {
            readAndShow();
            return;
        }
    }
    readChangedText(reading);
}

void NoteViewController::revealSearchMatch(const NoteSearchMatch& match) {
    if (isLocked()) {
        return;
    }
    if (const auto range = match.resolvedRange(textView()->string())) {
        textView_->revealRange(*range);
    }
}

// --- Saving ---------------------------------------------------------------------------------

void NoteViewController::scheduleSave() {
    saveTimer_.start();
}

void NoteViewController::recordUnsavedEdit() {
    const bool wasOnDisk = !shouldSaveData_;
    shouldSaveData_ = true;
    scheduleSave();
    if (wasOnDisk && isFileGone_) {
        emit editedWhileFileGone();
    }
}

bool NoteViewController::writesItsFile() const {
    return fileModel_ && !isDraft_ && !isPreviewMode_ && !isLocked() && !isReadOnlyFile() &&
           !isTogglingSecretContent();
}

void NoteViewController::saveAfterDelay() {
    if (isFileGone_) {
        // While the note's drive is away, the copy of its text kept aside
        // follows the typing, and the notice where it is.
        if (isDriveAway_) {
            saveChanges();
        }
        return;
    }
    // Nothing at the path of a file the note has read or written: another
    // program deleted or moved it, and writing now would bring it back
    // unasked. The host finds out where it went.
    if (writesItsFile() && seenVersion_ && posix::isNothingAt(fileModel_->nativePath())) {
        emit fileWentMissing();
        return;
    }
    saveCheckingFirst(true);
}

void NoteViewController::saveCheckingFirst(bool isDelayedSave) {
    // Its outcome tells how the next write must go, and what it wrote.
    if (writeInFlight_) {
        saveAfterWrite_ = saveAfterWrite_.value_or(true) && isDelayedSave;
        return;
    }
    if (judgesBeforeRename_ && shouldSaveData_ && writesItsFile() && comparesContent()) {
        saveAfterCheck_ = isDelayedSave ? SaveAfterCheck::delayed : SaveAfterCheck::command;
        checkVersionOnDisk();
        return;
    }
    saveInBackground(std::nullopt, isDelayedSave);
}

std::optional<std::function<NoteViewController::WrittenInBackground()>>
NoteViewController::writeForBackground(const QString& text) {
    // Where the save has nothing to write, writes where the file was gone
    // from, or must tell of a missing drive or make the file anew, it runs
    // as ever.
    if (!writesItsFile() || !shouldSaveData_ || isFileGone_ || driveAwayFailure() ||
        posix::isNothingAt(fileModel_->nativePath())) {
        return std::nullopt;
    }
    const QString path = fileModel_->url().toLocalFile();
    if (isPlainTextMode_) {
        return [text, path] {
            WrittenInBackground outcome;
            if (const auto written = writeFileAtomically(path, text.toUtf8()); !written) {
                outcome.failure = SaveFailure{written.error().description, false};
            }
            return outcome;
        };
    }
    if (isSecretContent()) {
        if (!secretPassword_) {
            return std::nullopt;
        }
        return [text, path, service = environment_.secretService, password = *secretPassword_,
                metadata = secretMetadata_] {
            WrittenInBackground outcome;
            if (const auto written = service.writeContent(text, path, password, metadata);
                !written) {
                outcome.failure = SaveFailure{written.error().description(), true, false,
                                              written.error().reason()};
            }
            return outcome;
        };
    }
    auto noteWrite = fileModel_->noteWrite(text);
    if (!noteWrite) {
        return std::nullopt;
    }
    return [noteWrite = std::move(*noteWrite)] {
        WrittenInBackground outcome;
        outcome.noteOutcome = noteWrite();
        if (!*outcome.noteOutcome) {
            outcome.failure = SaveFailure{outcome.noteOutcome->error().description, false};
        }
        return outcome;
    };
}

void NoteViewController::saveInBackground(const std::optional<FileIdentity>& versionOnDisk,
                                          bool isDelayedSave) {
    if (!isViewLoaded()) {
        saveChanges(versionOnDisk);
        return;
    }
    textView_->writeBackCellEdits();
    const QString text = textView_->string();
    auto write = writeForBackground(text);
    if (!write) {
        saveChanges(versionOnDisk);
        return;
    }
    cancelPendingSave();
    auto outcome = std::make_shared<std::promise<WrittenInBackground>>();
    const std::uint64_t number = ++writesStarted_;
    writeInFlight_ = WriteInFlight{number,
                                   text,
                                   fileModel_->url().toLocalFile(),
                                   fileModel_->url(),
                                   isDelayedSave,
                                   outcome->get_future().share()};
    if (!saveQueue_) {
        saveQueue_ = std::make_unique<dispatch::SerialQueue>(QStringLiteral("Note saves"));
    }
    saveQueue_->async([write = std::move(*write), outcome, number, self = QPointer(this),
                       path = writeInFlight_->path, url = writeInFlight_->url, seen = seenVersion_,
                       versionOnDisk] {
        // The same guard as a save on the main thread, but the write never
        // makes the file anew: one moved or deleted meanwhile is not brought
        // back behind the person's back.
        SaveGuard guard(path, seen);
        guard.setReplacesOnly();
        if (versionOnDisk) {
            guard.setVersionOnDisk(*versionOnDisk);
        }
        postLaterConflictCopiesKept(guard, url);
        WrittenInBackground written = write();
        written.foundNothing = written.failure && posix::isNothingAt(QFile::encodeName(path));
        written.written = guard.written();
        written.partlyWritten = guard.partlyWritten();
        written.judgedBeforeRename = guard.judgedBeforeRename();
        written.conflictCopies = guard.conflictCopies();
        outcome->set_value(std::move(written));
        dispatch::runOnMainThread([self, number] {
            if (self && self->writeInFlight_ && self->writeInFlight_->number == number) {
                self->takeWriteInFlight();
                self->saveAskedDuringWrite();
            }
        });
    });
}

void NoteViewController::finishWriteInFlight(bool showsFailure) {
    takeWriteInFlight(showsFailure);
    saveAfterWrite_.reset();
}

void NoteViewController::takeWriteInFlight(bool showsFailure) {
    if (!writeInFlight_) {
        return;
    }
    const WriteInFlight flight = *std::exchange(writeInFlight_, std::nullopt);
    const WrittenInBackground& outcome = flight.outcome.get();
    // A write refused as the file had gone wrote nothing to tell of.
    if (outcome.noteOutcome && fileModel_ && !outcome.foundNothing) {
        fileModel_->finishSave(*outcome.noteOutcome);
    } else if (!outcome.failure && isPlainTextMode_) {
        NotificationCenter::defaultCenter().post(QString(notifications::searchableContentChanged),
                                                 QVariant(flight.url));
    }
    const bool isMoved = !fileModel_ || fileModel_->url().toLocalFile() != flight.path;
    if (outcome.failure && outcome.foundNothing) {
        // Nothing was written: the text goes where the file is now, or, as
        // when the delayed save finds nothing, the host finds out where it
        // went; the Save command writes it anew where it was.
        if (isMoved || !flight.isDelayedSave) {
            saveAfterWrite_ = saveAfterWrite_.value_or(true) && flight.isDelayedSave;
        } else if (!isFileGone_) {
            saveAfterWrite_.reset();
            emit fileWentMissing();
        }
    } else if (outcome.failure) {
        // A write in place that failed part way left this note's own bytes
        // in the file, which its next save replaces whole.
        if (outcome.partlyWritten) {
            recordWrittenVersion(outcome.partlyWritten);
        }
        keepTextAside(outcome.failure->reason());
        if (showsFailure) {
            showSaveFailure(*outcome.failure);
        }
    } else {
        const bool wasChecking =
            versionCheck_.isRunning() && saveAfterCheck_ == SaveAfterCheck::none;
        recordWrittenVersion(outcome.written);
        recordSealedStamp();
        judgesBeforeRename_ = outcome.judgedBeforeRename;
        dropKeptText();
        // Typed while it was written: unsaved still, for the next save.
        if (isViewLoaded() && textView_->string() == flight.text) {
            shouldSaveData_ = false;
            cancelPendingSave();
        }
        // The file found gone meanwhile went after this write: it stays gone.
        for (const KeptConflictCopy& copy : outcome.conflictCopies) {
            postConflictCopyKept(flight.url, copy);
        }
        // A change of the file that came while the write ran, and was not
        // shown as the text was unsaved then, is shown now.
        if (std::exchange(reloadAfterWrite_, false) || wasChecking) {
            reloadIfFileChanged();
        }
    }
}

void NoteViewController::saveAskedDuringWrite() {
    if (const auto isDelayedSave = std::exchange(saveAfterWrite_, std::nullopt);
        isDelayedSave && shouldSaveData_) {
        if (*isDelayedSave) {
            saveAfterDelay();
        } else {
            saveCheckingFirst(false);
        }
    }
}

void NoteViewController::setFileGone() {
    isFileGone_ = true;
    isDriveAway_ = driveAwayFailure().has_value();
    cancelPendingSave();
}

void NoteViewController::fileWasFound() {
    isFileGone_ = false;
    isDriveAway_ = false;
    if (shouldSaveData_) {
        scheduleSave();
    }
}

void NoteViewController::saveAgain() {
    if (!writesItsFile()) {
        return;
    }
    // With its drive away, only typed text has somewhere to go: aside.
    if (!driveAwayFailure()) {
        shouldSaveData_ = true;
    }
    saveChanges();
}

void NoteViewController::saveChanges() {
    // The write that follows tells of a failure that lasts.
    finishWriteInFlight(false);
    saveChanges(std::nullopt);
}

void NoteViewController::saveChanges(const std::optional<FileIdentity>& versionOnDisk) {
    if (const auto failure = writeChanges(versionOnDisk)) {
        showSaveFailure(*failure);
    }
}

void NoteViewController::showSaveFailure(const SaveFailure& failure) {
    if (failure.isDriveAway) {
        // Nothing more is tried until the file is found again; the host says
        // where the text is kept meanwhile.
        setFileGone();
        emit driveWentAway();
    } else if (failure.isSecret) {
        environment_.dialogs.showSecretContentAlert(failure.description);
    } else {
        environment_.dialogs.showAlert(unableToSaveTitle(), unableToSaveText(failure.description));
    }
}

void NoteViewController::saveChangesAtTermination() {
    if (isTogglingSecretContent()) {
        textView_->writeBackCellEdits();
        if (shouldSaveData_) {
            //: Why a note's latest edits were not saved, in the log and the record of kept
            //: text
            keepTextAside(tr("Secret Content was being turned on or off for it when the "
                             "application ended."));
        }
        return;
    }
    finishWriteInFlight(false);
    writeChanges(std::nullopt);
}

std::optional<NoteViewController::SaveFailure>
NoteViewController::writeChanges(const std::optional<FileIdentity>& versionOnDisk) {
    auto failure = writeText(versionOnDisk);
    if (failure) {
        keepTextAside(failure->reason(), failure->isDriveAway);
    }
    return failure;
}

std::optional<NoteViewController::SaveFailure> NoteViewController::driveAwayFailure() const {
    const auto folder =
        UnwrittenNoteTexts::folderInPlaceOfDrive(fileModel_->url().toLocalFile(), seenFolder_);
    if (!folder) {
        return std::nullopt;
    }
    //: Why a note was not saved: the drive it is on is unplugged; %1 is the note's file, %2
    //: the folder of another drive (the system disk) found in its place
    return SaveFailure{tr("The drive of “%1” is not there: “%2” is on another drive now.")
                           .arg(fileModel_->url().toLocalFile(), *folder),
                       isSecretContent(), true};
}

void NoteViewController::keepTextAside(const QString& failure, bool isDriveAway) {
    const UnwrittenEdit edit{fileModel_->url().toLocalFile(), textView_->string(), failure};
    if (isSecretContent() || sealingPassword_) {
        const bool isSecret = isSecretContent();
        auto copy = UnsavedSecretText::keep(environment_.secretService, edit,
                                            QFileInfo(edit.path).completeBaseName(),
                                            isSecret ? secretPassword_ : sealingPassword_,
                                            isSecret ? secretMetadata_ : std::nullopt, keptSealed_);
        // Where no new copy could be made, an earlier one stays.
        if (copy) {
            keptSealed_ = std::move(copy);
        }
        return;
    }
    if (!environment_.keepInDraft) {
        return;
    }
    if (keptInDraft_ && keptInDraft_->notePath != edit.path) {
        environment_.dropFromDraft(keptInDraft_->notePath);
        keptInDraft_.reset();
    }
    std::optional<UnwrittenNoteTexts::AwaitedNote> awaited;
    if (isDriveAway && seenVersion_) {
        awaited = {*seenVersion_, seenFolder_ ? seenFolder_->volume : std::nullopt};
    }
    if (const auto draft = environment_.keepInDraft(edit, awaited)) {
        keptInDraft_ = KeptInDraft{edit.path, *draft};
    }
}

void NoteViewController::dropKeptText() {
    if (const auto copy = std::exchange(keptSealed_, std::nullopt)) {
        UnsavedSecretText::remove(*copy);
    }
    if (const auto kept = std::exchange(keptInDraft_, std::nullopt)) {
        environment_.dropFromDraft(kept->notePath);
    }
}

std::optional<QString> NoteViewController::keptTextPlace() const {
    if (keptSealed_) {
        return keptSealed_->path;
    }
    return keptInDraft_ ? std::optional(keptInDraft_->draftPath) : std::nullopt;
}

std::optional<NoteViewController::SaveFailure>
NoteViewController::writeText(const std::optional<FileIdentity>& versionOnDisk) {
    if (isPreviewMode_ || !isViewLoaded()) {
        return std::nullopt;
    }
    textView_->writeBackCellEdits();
    if (isDraft_) {
        if (shouldSaveData_) {
            shouldSaveData_ = false;
            cancelPendingSave();
            if (onDraftChange) {
                onDraftChange(textView_->string());
            }
        }
        return std::nullopt;
    }
    // Edits made while secret content is turned on or off (as by the
    // assistant) wait for its end, which writes the file meanwhile.
    if (!shouldSaveData_ || isLocked() || !fileModel_ || isReadOnlyFile() ||
        isTogglingSecretContent()) {
        return std::nullopt;
    }
    // Written anew where the file was, the note must land on the file system
    // it was read from, never on the one left where its drive was.
    if (auto driveAway = driveAwayFailure()) {
        isDriveAway_ = true;
        return driveAway;
    }
    const QString text = textView_->string();
    const QString path = fileModel_->url().toLocalFile();
    // Whatever layer writes the file, it keeps a version written by others
    // since the last read or write as a conflict copy.
    SaveGuard guard(path, seenVersion_);
    if (versionOnDisk) {
        guard.setVersionOnDisk(*versionOnDisk);
    }
    postLaterConflictCopiesKept(guard, fileModel_->url());
    const auto failed = [&](const QString& description, bool isSecret,
                            const QString& writeFailure = QString()) {
        // A write in place that failed part way left this note's own bytes
        // in the file, which its next save replaces whole.
        if (guard.partlyWritten()) {
            recordWrittenVersion(guard.partlyWritten());
        }
        return SaveFailure{description, isSecret, false, writeFailure};
    };
    if (isPlainTextMode_) {
        if (const auto written = writeFileAtomically(path, text.toUtf8()); !written) {
            return failed(written.error().description, false);
        }
        NotificationCenter::defaultCenter().post(QString(notifications::searchableContentChanged),
                                                 QVariant(fileModel_->url()));
    } else if (isSecretContent()) {
        if (!secretPassword_) {
            return std::nullopt;
        }
        const auto written =
            environment_.secretService.writeContent(text, path, *secretPassword_, secretMetadata_);
        if (!written) {
            return failed(written.error().description(), true, written.error().reason());
        }
    } else if (const auto saved = fileModel_->save(text); !saved) {
        return failed(saved.error().description, false);
    }
    recordWrittenVersion(guard.written());
    recordSealedStamp();
    judgesBeforeRename_ = guard.judgedBeforeRename();
    shouldSaveData_ = false;
    isDriveAway_ = false;
    cancelPendingSave();
    dropKeptText();
    for (const KeptConflictCopy& copy : guard.conflictCopies()) {
        postConflictCopyKept(fileModel_->url(), copy);
    }
    if (std::exchange(isFileGone_, false)) {
        emit savedAgain();
    }
    return std::nullopt;
}

void NoteViewController::saveDocument() {
    if (isDraft_) {
        if (onDraftSave) {
            onDraftSave();
        }
        return;
    }
    saveSelections();
    saveCheckingFirst(false);
}

void NoteViewController::saveSelections() {
    if (isPreviewMode_ || isLocked() || !fileModel_ || !isViewLoaded()) {
        return;
    }
    QList<StoredSelection> selections;
    for (const Range& range : textView_->selectedRanges()) {
        selections.append(StoredSelection{{QStringLiteral("location"), range.location},
                                          {QStringLiteral("length"), range.length}});
    }
    fileModel_->setSelections(selections);
}

// --- Commands ---------------------------------------------------------------------------------

bool NoteViewController::canInsertMarkdown() const {
    if (isPreviewMode_ || isPlainTextMode_ || isLocked() || !textView_) {
        return false;
    }
    if (!fileModel_ && !isDraft_) {
        return false;
    }
    return textView_->isEditable();
}

void NoteViewController::insertMarkdown(MarkdownInsertItem item) {
    if (!canInsertMarkdown()) {
        return;
    }
    textView_->setFocus(Qt::OtherFocusReason);
    const MarkdownInsertEdit edit =
        MarkdownInsertEdit::make(item, textView_->string(), textView_->selectedRange());
    if (!textView_->replaceCharacters(edit.range, edit.replacement)) {
        return;
    }
    if (!textView_->isUpdatingContent() && !textView_->isPaintingAttachments()) {
        textView_->updateAttachmentLayout();
    }
    textView_->setSelectedRange(edit.selectedRange);
    recordUnsavedEdit();
    if (item == MarkdownInsertItem::table) {
        // The new table's widget takes over once it stands: its first header
        // cell is edited at once.
        const Range inserted(edit.range.location, edit.replacement.size());
        QTimer::singleShot(0, this, [this, inserted] {
            if (!textView_)
                return;
            for (TableWidgetController* table : std::as_const(textView_->tableViews)) {
                auto* widget = qobject_cast<MDTableViewController*>(table);
                if (widget && widget->attachment &&
                    inserted.containsLocation(widget->attachment->range().location)) {
                    widget->beginEditing(0, 0);
                    return;
                }
            }
        });
    }
}

ContentFinder* NoteViewController::contentFinder() {
    if (!finder_) {
        finder_ = new NoteFinder(textView(), view(), this);
        finder_->setRevealer([this](Range range) {
            if (textView_) {
                textView_->revealRange(range);
            }
        });
    }
    return finder_;
}

bool NoteViewController::canZoomIn() const {
    return textView_ && canZoomInFrom(textView_->baseFont.pointSizeF());
}

bool NoteViewController::canZoomOut() const {
    return textView_ && canZoomOutFrom(textView_->baseFont.pointSizeF());
}

void NoteViewController::zoomIn() {
    adjustZoom(zoomStep);
}

void NoteViewController::zoomOut() {
    adjustZoom(-zoomStep);
}

void NoteViewController::adjustZoom(double delta) {
    if (textView()->adjustBaseFontSize(delta)) {
        textView_->rerenderDocument(true);
        view()->update();
    }
}

// --- Text view delegate ---------------------------------------------------------------------

bool NoteViewController::textViewShouldChangeText(TextView*, Range, const QString*) {
    if (isLoadingContent_) {
        return true;
    }
    if (isPreviewMode_) {
        return false;
    }
    recordUnsavedEdit();
    return true;
}

void NoteViewController::textDidChange(TextView*) {
    linkedFileTextDidChange();
    if (textView_->isUpdatingContent() || textView_->isPaintingAttachments() || isLoadingContent_ ||
        isPreviewMode_) {
        return;
    }
    textView_->updateAttachmentLayout();
    updateLinkedFileAutocomplete();
    recordUnsavedEdit();
}

void NoteViewController::textViewDidChangeSelection(TextView*) {
    if (textView_->isUpdatingContent() || textView_->isPaintingAttachments()) {
        return;
    }
    if (textView_->textStorage()->editedMask().testFlag(TextStorage::EditedCharacters)) {
        return;
    }
    textView_->updateAttachmentLayout();
    if (std::exchange(suppressLinkedFileAutocompleteForNavigation_, false)) {
        dismissLinkedFileAutocomplete();
    } else {
        updateLinkedFileAutocomplete();
    }
}

bool NoteViewController::textViewDoCommand(TextView*, const QString& command) {
    static const QSet<QString> caretMovements{
        QStringLiteral("moveBackward"),
        QStringLiteral("moveForward"),
        QStringLiteral("moveLeft"),
        QStringLiteral("moveRight"),
        QStringLiteral("moveWordBackward"),
        QStringLiteral("moveWordForward"),
        QStringLiteral("moveWordLeft"),
        QStringLiteral("moveWordRight"),
        QStringLiteral("moveToBeginningOfLine"),
        QStringLiteral("moveToEndOfLine"),
        QStringLiteral("moveToLeftEndOfLine"),
        QStringLiteral("moveToRightEndOfLine"),
        QStringLiteral("moveToBeginningOfParagraph"),
        QStringLiteral("moveToEndOfParagraph"),
        QStringLiteral("moveToBeginningOfDocument"),
        QStringLiteral("moveToEndOfDocument"),
    };
    if (isPlainTextMode_ || !caretMovements.contains(command)) {
        return false;
    }
    // The selection change this move causes closes the list instead of
    // updating it; the flag lives for this turn of the event loop only.
    suppressLinkedFileAutocompleteForNavigation_ = true;
    dispatch::runOnMainThread([self = QPointer(this)] {
        if (self) {
            self->suppressLinkedFileAutocompleteForNavigation_ = false;
        }
    });
    return false;
}

bool NoteViewController::textViewClickedOnLink(TextView*, const QVariant& link,
                                               std::int64_t characterIndex) {
    if (isPlainTextMode_) {
        return false;
    }
    QUrl url = link.toUrl();
    if (!url.isValid() && link.canConvert<QString>()) {
        url = QUrl(link.toString());
    }
    if (url.isValid() && MDFileLinkResolver::noteName(url)) {
        return openFileLink(url, characterIndex);
    }
    return false;
}

void NoteViewController::textViewWillShowMenu(TextView*, QMenu& menu) {
    static const QString identifier = QStringLiteral("com.corvantis.quillmar.editorMenu.add");
    for (QAction* action : menu.actions()) {
        if (action->objectName() == identifier) {
            menu.removeAction(action);
            delete action;
        }
    }
    if (!canInsertMarkdown()) {
        return;
    }
    QAction* first = menu.actions().value(0);
    //: Note editor context menu
    auto* add = new QMenu(tr("Add"), &menu);
    add->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    addInsertMarkdownItems(*add, [self = QPointer(this)](MarkdownInsertItem item) {
        if (self) {
            self->insertMarkdown(item);
        }
    });
    QAction* addAction = add->menuAction();
    addAction->setObjectName(identifier);
    menu.insertAction(first, addAction);
    QAction* separator = menu.insertSeparator(first);
    separator->setObjectName(identifier);
}

} // namespace quillmar
