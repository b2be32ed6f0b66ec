// The secret-content flows of the note pane: setting secret content up and
// turning it off, showing a secret note locked, unlocking it with the
// password the lock screen hands over, and locking it again.

#include "documents/NoteViewController.h"
#include "editor/NoteTextView.h"
#include "secret/SecretContentUnlock.h"
#include "secret/views/SecretContentViewController.h"
#include "storage/FileModel.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

namespace quillmar {

bool NoteViewController::isSecretContent() const {
    return (secretMetadata_ && secretMetadata_->isSecret) || hasUnreadableSecret_;
}

bool NoteViewController::isSecretContentUnlocked() const {
    return isSecretContent() && isSecretUnlocked_;
}

bool NoteViewController::canToggleSecretContent() const {
    if (isPreviewMode_ || isPlainTextMode_ || !fileModel_) {
        return false;
    }
    return !isSecretContent() || isSecretContentUnlocked();
}

void NoteViewController::setSecretContentEnabled(bool enabled) {
    if (!fileModel_ || enabled == isSecretContent()) {
        updateSecretContentPresentation();
        return;
    }
    if (!enabled) {
        presentTurnOffSecretContent();
        return;
    }
    // The envelope seals what is on disk, so pending edits must get there
    // first; when they cannot, the note stays plain and keeps them.
    saveChanges();
    if (shouldSaveData_) {
        updateSecretContentPresentation();
        return;
    }
    presentSecretContentSetup();
}

void NoteViewController::presentSecretContentSetup() {
    const auto enabled = environment_.dialogs.setUpSecretContent(
        view()->window(), environment_.secretService, fileModel_->url().toLocalFile());
    if (enabled) {
        secretMetadata_ = enabled->metadata;
        hasUnreadableSecret_ = false;
        isSecretUnlocked_ = true;
        secretPassword_ = enabled->password;
        recordWrittenVersion(std::nullopt);
    }
    updateSecretContentPresentation();
}

void NoteViewController::presentTurnOffSecretContent() {
    const NoteDialogs& dialogs = environment_.dialogs;
    if (dialogs.confirmTurnOffSecretContent(view()->window())) {
        if (secretPassword_) {
            const auto disabled = environment_.secretService.disableSecretContent(
                fileModel_->url().toLocalFile(), *secretPassword_);
            if (!disabled) {
                dialogs.showSecretContentAlert(disabled.error().description());
            } else {
                clearSecretState();
                recordWrittenVersion(std::nullopt);
            }
        } else {
            //: Secret content alert
            dialogs.showSecretContentAlert(QCoreApplication::translate(
                "NoteViewController",
                "Unlock this content again before turning off Secret Content."));
        }
    }
    updateSecretContentPresentation();
}

void NoteViewController::showLocked(std::shared_ptr<FileModel> fileModel,
                                    std::optional<FileTime> modifiedDate) {
    view();
    const auto previousPath = shownFilePath();
    const auto previousMetadata = secretMetadata_;
    const auto state = SecretContentEnvelope::readSecretPayload(fileModel->url().toLocalFile());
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
    hasUnreadableSecret_ = !(secretMetadata_ && secretMetadata_->isSecret);
    isSecretUnlocked_ = false;
    secretPassword_.reset();
    setContent(QString(), nullptr, std::nullopt);
    isLoadingContent_ = false;
    recordReadVersion(modifiedDate);
    shouldSaveData_ = false;
    clearLockScreenPassword();
    cancelPendingSave();
    updateSecretContentPresentation();
}

bool NoteViewController::lockSecretContent() {
    bool locked = false;
    if (isSecretContentUnlocked()) {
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
    if (!fileModel_ || !isLocked()) {
        return;
    }
    QString failure;
    switch (unlockSecretContent(password, &failure)) {
    case UnlockOutcome::unlocked:
        clearLockScreenPassword();
        textView_->setFocus(Qt::OtherFocusReason);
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
}

NoteViewController::UnlockOutcome
NoteViewController::unlockSecretContent(const QString& password, QString* failureDescription) {
    const auto fail = [&](const QString& description) {
        if (failureDescription) {
            *failureDescription = description;
        }
        return UnlockOutcome::failed;
    };
    if (!fileModel_) {
        return fail(
            SecretContentError(SecretContentError::Code::unableToReadContent).description());
    }
    if (hasUnreadableSecret_) {
        return fail(
            SecretContentError(SecretContentError::Code::unableToReadContent).description());
    }
    auto unlocked = SecretContentUnlock::unlock(environment_.secretService,
                                                fileModel_->url().toLocalFile(), password);
    if (!unlocked) {
        switch (unlocked.error().reason) {
        case SecretContentUnlock::Refusal::Reason::incorrectPassword:
            return UnlockOutcome::incorrectPassword;
        case SecretContentUnlock::Refusal::Reason::unavailable:
            return fail(unlocked.error().error->description());
        case SecretContentUnlock::Refusal::Reason::unopenable:
            // The note unlocks only with its text in hand: an empty text shown
            // as unlocked would be sealed over the real content by the next save.
            //: Secret content lock screen
            return fail(
                QCoreApplication::translate("NoteViewController", "Unable to open this content."));
        }
    }
    isSecretUnlocked_ = true;
    secretPassword_ = password;
    show(fileModel_, unlocked->text, fileModel_->selectedRanges(), currentModificationDate(),
         nullptr, unlocked->state, std::nullopt);
    return UnlockOutcome::unlocked;
}

void NoteViewController::updateSecretContentPresentation() {
    if (!isViewLoaded() || !lockScreen_->isViewLoaded()) {
        return;
    }
    const bool locked = isLocked();
    textView_->setEditable(!isPreviewMode_ && !locked && !isReadOnlyFile());
    textView_->setSelectable(!locked);
    const bool biometrics =
        secretMetadata_ &&
        environment_.secretService.passwordMemory().canUnlockWithBiometrics(*secretMetadata_);
    lockScreen_->configure(locked, biometrics,
                           fileModel_ ? std::optional(fileModel_->url()) : std::nullopt,
                           secretMetadata_ ? std::optional(secretMetadata_->id) : std::nullopt);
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

void NoteViewController::showLockScreenError(const QString& text) {
    lockScreen_->passwordErrorLabel()->setText(text);
    lockScreen_->passwordErrorLabel()->show();
}

} // namespace quillmar
