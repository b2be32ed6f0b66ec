// The secret-content flows of the note pane: setting secret content up and
// turning it off, showing a secret note locked, unlocking it with the
// password the lock screen hands over, and locking it again.

#include "documents/NoteViewController.h"
#include "documents/PaneNoticeView.h"
#include "editor/NoteTextView.h"
#include "editor/PreparedMarkdownText.h"
#include "platform/core/AtomicWrite.h"
#include "secret/SecretContentCrypto.h"
#include "secret/SecretContentUnlock.h"
#include "secret/views/SecretContentViewController.h"
#include "storage/FileModel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace quillmar {

// An envelope that cannot be read counts as secret too, so such a note is locked and not saved
// over. isSecretUnlocked_ means something only together with this: clearSecretState() leaves it
// true for a plain note, which is why isSecretContentUnlocked() tests both.
bool NoteViewController::isSecretContent() const {
    return (secretMetadata_ && secretMetadata_->isSecret) || hasUnreadableSecret_;
}

bool NoteViewController::isSecretContentUnlocked() const {
    return isSecretContent() && isSecretUnlocked_;
}

bool NoteViewController::canToggleSecretContent() const {
    if (isPreviewMode_ || isPlainTextMode_ || !fileModel_ || isTogglingSecretContent()) {
        return false;
    }
    return !isSecretContent() || isSecretContentUnlocked();
}

// A request that changes nothing, or is refused below, still refreshes the presentation, so the
// commands follow the state the note really has.
void NoteViewController::setSecretContentEnabled(bool enabled) {
    if (!fileModel_ || enabled == isSecretContent()) {
        updateSecretContentPresentation();
        return;
    }
    // The file is sealed or written back plain from what is on disk, so
    // pending edits must get there first; when they cannot, the note stays
    // as it is and keeps them.
    saveChanges();
    if (shouldSaveData_) {
        updateSecretContentPresentation();
        return;
    }
    if (enabled) {
        presentSecretContentSetup();
    } else {
        presentTurnOffSecretContent();
    }
}

void NoteViewController::presentSecretContentSetup() {
    const auto password = environment_.dialogs.askNewSecretContentPassword(view()->window());
    if (password && fileModel_) {
        sealFile(*password);
    }
    updateSecretContentPresentation();
}

// The work runs off the main thread and must use only what it captured; the function it returns
// runs on the main thread and may touch the note. If the controller has gone by then, the file
// work stands and only the follow-up is dropped.
void NoteViewController::toggleSecretContentInBackground(
    const QString& notice, std::function<SecretContentToggleEnd()> work) {
    auto* shown = new PaneNoticeView(notice);
    shown->closeButton()->hide();
    static_cast<QGridLayout*>(view()->layout())->addWidget(shown, 0, 0, Qt::AlignBottom);
    shown->show();
    secretContentNotice_ = shown;
    dispatch::runInBackground([self = QPointer(this), work = std::move(work)] {
        auto end = work();
        dispatch::runOnMainThread([self, end = std::move(end)] {
            if (!self) {
                return;
            }
            // The notice goes before the follow-up runs: a failed seal can start another one from
            // there, with a notice of its own that a later deletion would take away.
            delete self->secretContentNotice_.data();
            end(*self);
            // Edits held back meanwhile go to the file as it is now.
            if (self && self->shouldSaveData_) {
                self->scheduleSave();
            }
        });
    });
}

void NoteViewController::sealFile(const QString& password) {
    //: Note pane notice while Secret Content is being turned on for the note shown
    const QString notice = tr("Encrypting this note…");
    // While the seal runs, the note does not count as secret yet. Should its text have to be kept
    // aside then, keepTextAside() seals it with this password instead of putting it in a draft.
    sealingPassword_ = password;
    toggleSecretContentInBackground(notice, [service = environment_.secretService,
                                             path = fileModel_->url().toLocalFile(), password] {
        // The guard tells what the seal wrote, bytes and all: the version the
        // note has seen from then on.
        const SaveGuard guard(path);
        auto enabled = service.enableSecretContent(path, password);
        return SecretContentToggleEnd([password, enabled = std::move(enabled),
                                       written = guard.written()](NoteViewController& note) {
            note.finishSealing(password, enabled, written);
        });
    });
}

// A failed seal leaves the note plain and asks for a password again, until one works or the dialog
// gives none. After a successful one the note is unlocked: its text stays on screen and later
// saves use the password kept here.
void NoteViewController::finishSealing(
    const QString& password,
    const std::expected<SecretContentMetadata, SecretContentError>& enabled,
    const std::optional<FileIdentity>& written) {
    sealingPassword_.reset();
    if (!enabled) {
        environment_.dialogs.showSecretContentAlert(enabled.error().description());
        presentSecretContentSetup();
        return;
    }
    secretMetadata_ = *enabled;
    hasUnreadableSecret_ = false;
    isSecretUnlocked_ = true;
    secretPassword_ = password;
    // The order matters: recordSealedStamp() takes the stamp only from a file whose version equals
    // the one just recorded as seen.
    recordWrittenVersion(written);
    recordSealedStamp();
    updateSecretContentPresentation();
}

void NoteViewController::presentTurnOffSecretContent() {
    const NoteDialogs& dialogs = environment_.dialogs;
    if (dialogs.confirmTurnOffSecretContent(view()->window())) {
        if (secretPassword_) {
            unsealFile(*secretPassword_);
        } else {
            //: Secret content alert
            dialogs.showSecretContentAlert(QCoreApplication::translate(
                "NoteViewController",
                "Unlock this content again before turning off Secret Content."));
        }
    }
    updateSecretContentPresentation();
}

void NoteViewController::unsealFile(const QString& password) {
    //: Note pane notice while Secret Content is being turned off for the note shown
    const QString notice = tr("Decrypting this note…");
    toggleSecretContentInBackground(notice, [service = environment_.secretService,
                                             path = fileModel_->url().toLocalFile(), password] {
        const SaveGuard guard(path);
        auto disabled = service.disableSecretContent(path, password);
        return SecretContentToggleEnd(
            [disabled = std::move(disabled), written = guard.written()](NoteViewController& note) {
                note.finishUnsealing(disabled, written);
            });
    });
}

// A failure leaves the note secret and unlocked, as it was. On success the secret state is cleared
// first, because recording the version emits wroteFile() and a listener should find a plain note.
void NoteViewController::finishUnsealing(const std::expected<void, SecretContentError>& disabled,
                                         const std::optional<FileIdentity>& written) {
    if (!disabled) {
        environment_.dialogs.showSecretContentAlert(disabled.error().description());
    } else {
        clearSecretState();
        recordWrittenVersion(written);
    }
    updateSecretContentPresentation();
}

// Ends in one of three ways: a secret file is shown locked, one that cannot be read or decoded is
// locked with hasUnreadableSecret_ set, and one that turned out plain goes to load() and is shown
// as text.
void NoteViewController::showLocked(std::shared_ptr<FileModel> fileModel,
                                    std::optional<FileTime> modifiedDate) {
    view();
    const auto previousPath = shownFilePath();
    const auto previousMetadata = secretMetadata_;
    const QString path = fileModel->url().toLocalFile();
    const auto header = SecretContentEnvelope::readHeader(path);
    auto state = header ? std::optional(header->state) : std::nullopt;
    // A file that is no longer secret is read whole all the same, which also
    // tells whether it is text at all.
    if (state && !state->isSecretPayload) {
        state = SecretContentEnvelope::readSecretPayload(path);
    }
    bindFile(std::move(fileModel));
    environment_.secretService.forgetReplacedPassword(previousPath, *shownFilePath(),
                                                      previousMetadata, state);
    if (state && !state->isSecretPayload) {
        clearSecretState();
        load(fileModel_);
        return;
    }
    // A file that cannot be read now, or whose envelope does not decode, is
    // kept locked: its content cannot be shown, and nothing may be saved over it.
    secretMetadata_ = state ? state->metadata : std::nullopt;
    // isSecretContent() comes out true either way: metadata marked secret leaves this false,
    // anything else sets it.
    hasUnreadableSecret_ = !(secretMetadata_ && secretMetadata_->isSecret);
    isSecretUnlocked_ = false;
    secretPassword_.reset();
    sealedStamp_ = header ? std::optional(header->stamp) : std::nullopt;
    setContent(QString(), nullptr, std::nullopt);
    // setContent() leaves the loading flag set so that its own change is not taken for an edit.
    // finishLoading() is not used here, so the flag is cleared by hand.
    isLoadingContent_ = false;
    recordReadVersion(modifiedDate, header ? std::optional(header->version) : std::nullopt);
    shouldSaveData_ = false;
    clearLockScreenPassword();
    cancelPendingSave();
    updateSecretContentPresentation();
}

// True only when this call did the locking; a plain or already locked note gives false. So does a
// failed save: the edits are not in the file yet and emptying the editor would drop them, so the
// note stays unlocked.
bool NoteViewController::lockSecretContent() {
    bool locked = false;
    // The text being written back plain is the note's once that ends.
    if (isSecretContentUnlocked() && !isTogglingSecretContent()) {
        // Selections go first, since saveSelections() does nothing for a locked note and the text
        // they refer to is about to be removed. finishUnlock() hands them back to show() from the
        // file model.
        saveSelections();
        saveChanges();
        if (shouldSaveData_) {
            return false;
        }
        isSecretUnlocked_ = false;
        secretPassword_.reset();
        setContent(QString(), nullptr, std::nullopt);
        isLoadingContent_ = false;
        shouldSaveData_ = false;
        cancelPendingSave();
        clearLockScreenPassword();
        locked = true;
    }
    updateSecretContentPresentation();
    return locked;
}

void NoteViewController::secretContentViewControllerDidProvidePassword(SecretContentViewController*,
                                                                       const QString& password) {
    handleUnlockPassword(password);
}

void NoteViewController::handleUnlockPassword(const QString& password) {
    // A second password while the first one's read runs waits for its answer.
    if (!fileModel_ || !isLocked() || isUnlocking()) {
        return;
    }
    unlockSecretContent(password, [this](UnlockOutcome outcome, QString failure) {
        switch (outcome) {
        case UnlockOutcome::unlocked:
            clearLockScreenPassword();
            textView_->setFocus(Qt::OtherFocusReason);
            return;
        case UnlockOutcome::superseded:
            return;
        case UnlockOutcome::incorrectPassword:
            //: Secret content lock screen
            failure = QCoreApplication::translate("NoteViewController", "Incorrect password.");
            break;
        case UnlockOutcome::failed:
            break;
        }
        lockScreen_->setUsingPassword(true);
        lockScreen_->updateUnlockControls();
        showLockScreenError(failure);
        lockScreen_->passwordField()->selectAll();
        lockScreen_->resumeUnlock();
    });
}

// The completion is called at once when the content is unreadable or the password fails the
// verifier, otherwise on the main thread after the read, and not at all if the controller goes
// first. A caller that waits must allow for all three, as unlockAndWait() does.
void NoteViewController::unlockSecretContent(const QString& password, UnlockCompletion completion) {
    const auto fail = [&](SecretContentError::Code code) {
        completion(UnlockOutcome::failed, SecretContentError(code).description());
    };
    if (!fileModel_ || hasUnreadableSecret_ || !secretMetadata_) {
        fail(SecretContentError::Code::unableToReadContent);
        return;
    }
    // The verifier is in the header shown: a wrong password is told at once,
    // without the file being read. The read checks the right one again
    // against the file as it is then.
    if (!SecretContentCrypto::passwordMatches(password, *secretMetadata_)) {
        completion(UnlockOutcome::incorrectPassword, QString());
        return;
    }
    const QString path = fileModel_->url().toLocalFile();
    cancelPendingUnlock();
    // Read after cancelPendingUnlock(), which raises it. With 4 before, this attempt carries 5,
    // and an earlier read that comes back with 4 ends as superseded in finishUnlock().
    const std::uint64_t generation = unlockGeneration_;
    const dispatch::CancellationFlag cancellation;
    pendingUnlock_ = cancellation;
    dispatch::runInBackground([self = QPointer(this), service = environment_.secretService, path,
                               password, attributes = textView()->baseAttributes(), cancellation,
                               generation, completion = std::move(completion)]() mutable {
        auto opened = SecretContentUnlock::open(service, path, password);
        std::shared_ptr<PreparedMarkdownText> prepared;
        if (opened) {
            prepared = PreparedMarkdownText::prepare(opened->text, attributes, cancellation);
        }
        dispatch::runOnMainThread([self, generation, password, opened = std::move(opened),
                                   prepared = std::move(prepared),
                                   completion = std::move(completion)]() mutable {
            if (self) {
                self->finishUnlock(generation, password, std::move(opened), prepared, completion);
            }
        });
    });
}

void NoteViewController::finishUnlock(
    std::uint64_t generation, const QString& password,
    std::expected<SecretContentUnlock::Unlocked, SecretContentUnlock::Refusal> opened,
    const std::shared_ptr<PreparedMarkdownText>& prepared, const UnlockCompletion& completion) {
    // Tested before pendingUnlock_ is cleared: an outdated answer must not remove the flag of the
    // attempt that replaced it.
    if (generation != unlockGeneration_ || !fileModel_ || !isLocked()) {
        completion(UnlockOutcome::superseded, QString());
        return;
    }
    pendingUnlock_.reset();
    if (!opened) {
        switch (opened.error().reason) {
        case SecretContentUnlock::Refusal::Reason::incorrectPassword:
            completion(UnlockOutcome::incorrectPassword, QString());
            return;
        case SecretContentUnlock::Refusal::Reason::unavailable:
            completion(UnlockOutcome::failed, opened.error().error->description());
            return;
        case SecretContentUnlock::Refusal::Reason::unopenable:
            // The note unlocks only with its text in hand: an empty text shown
            // as unlocked would be sealed over the real content by the next save.
            //: Secret content lock screen
            completion(
                UnlockOutcome::failed,
                QCoreApplication::translate("NoteViewController", "Unable to open this content."));
            return;
        }
    }
    // Both must be set before show(), which sends a secret file back behind the lock screen unless
    // the note is unlocked and has a password.
    isSecretUnlocked_ = true;
    secretPassword_ = password;
    SecretContentUnlock::remember(environment_.secretService, password, *opened);
    show(fileModel_, opened->text, fileModel_->selectedRanges(), opened->version.modified, prepared,
         opened->state, opened->version);
    // show() may have taken the file for plain or locked it again. Only a note still unlocked gets
    // the stamp of the file its text was read from.
    if (isSecretContentUnlocked()) {
        sealedStamp_ = opened->stamp;
    }
    completion(UnlockOutcome::unlocked, QString());
}

// Raising the generation is what voids the answer of a running read, and it happens even when none
// is pending; the flag only reaches the preparation of the text.
void NoteViewController::cancelPendingUnlock() {
    ++unlockGeneration_;
    if (pendingUnlock_) {
        pendingUnlock_->cancel();
        pendingUnlock_.reset();
    }
}

// Holds the caller in a nested event loop while other events go on. failureDescription must point
// to a string. After the loop only locals are used, because the controller may have been
// destroyed; there is no outcome then, and superseded is returned.
NoteViewController::UnlockOutcome NoteViewController::unlockAndWait(const QString& password,
                                                                    QString* failureDescription) {
    std::optional<UnlockOutcome> outcome;
    QEventLoop loop;
    // The controller may go while the loop runs; the wait ends with it.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    unlockSecretContent(password, [&](UnlockOutcome result, const QString& failure) {
        outcome = result;
        *failureDescription = failure;
        loop.quit();
    });
    // An answer given before this point has already called quit(), which does nothing to a loop
    // not yet running; exec() would then wait with nothing left to end it.
    if (!outcome) {
        loop.exec();
    }
    return outcome.value_or(UnlockOutcome::superseded);
}

// Lets reloadIfFileChanged() pass over a sealed file whose identity changed but whose stamp did
// not: the new identity is taken as seen and the text shown stays. An unreadable header or another
// stamp gives false, which leads to a reload.
bool NoteViewController::keepsUnchangedSealedFile() {
    if (!sealedStamp_ || !isSecretContent() || !fileModel_) {
        return false;
    }
    const auto header = SecretContentEnvelope::readHeader(fileModel_->url().toLocalFile());
    if (!header || header->stamp != *sealedStamp_) {
        return false;
    }
    seenVersion_ = header->version;
    modifiedDate_ = header->version.modified;
    recordSeenFolder();
    return true;
}

// If the file was replaced since the version was recorded, its header must not stand for the text
// shown. The stamp then stays empty, keepsUnchangedSealedFile() answers false, and the next check
// that finds another version asks for a reload.
void NoteViewController::recordSealedStamp() {
    sealedStamp_.reset();
    if (!isSecretContent() || !fileModel_ || !seenVersion_) {
        return;
    }
    const auto header = SecretContentEnvelope::readHeader(fileModel_->url().toLocalFile());
    if (header && header->version == *seenVersion_) {
        sealedStamp_ = header->stamp;
    }
}

// Brings the editor and the lock screen in line with the secret state, so it has to follow each
// change of that state. Until both views exist it does nothing;
// installSecretContentViewController() calls it once they do.
void NoteViewController::updateSecretContentPresentation() {
    if (!isViewLoaded() || !lockScreen_->isViewLoaded()) {
        return;
    }
    const bool locked = isLocked();
    textView_->setEditable(!isPreviewMode_ && !locked && !isReadOnlyFile() &&
                           !isTogglingSecretContent());
    textView_->setSelectable(!locked);
    const bool biometrics =
        secretMetadata_ &&
        environment_.secretService.passwordMemory().canUnlockWithBiometrics(*secretMetadata_);
    lockScreen_->configure(locked, biometrics,
                           fileModel_ ? std::optional(fileModel_->url()) : std::nullopt,
                           secretMetadata_ ? std::optional(secretMetadata_->id) : std::nullopt);
    // isHidden() stays false for a lock screen whose window is merely not shown yet. Once the
    // screen itself is hidden, a typed password and an old error are wiped so they do not turn up
    // at the next lock.
    if (lockScreen_->view()->isHidden()) {
        clearLockScreenPassword();
    } else {
        if (hasUnreadableSecret_) {
            showLockScreenError(
                SecretContentError(SecretContentError::Code::unableToReadContent).description());
        }
        lockScreen_->resumeUnlock();
    }
    emit commandsChanged();
}

void NoteViewController::clearLockScreenPassword() {
    if (!lockScreen_->isViewLoaded()) {
        return;
    }
    lockScreen_->passwordField()->clear();
    lockScreen_->passwordErrorLabel()->clear();
    lockScreen_->passwordErrorLabel()->hide();
}

// Unlike clearLockScreenPassword(), this does not test whether the lock screen's view exists, so a
// caller must know that it does.
void NoteViewController::showLockScreenError(const QString& text) {
    lockScreen_->passwordErrorLabel()->setText(text);
    lockScreen_->passwordErrorLabel()->show();
}

} // namespace quillmar
