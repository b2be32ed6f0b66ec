// Secret boards in the board controller: the lock, set-up and turn-off.

#include "kanban/KanbanBoardController.h"
#include "kanban/KanbanBoardControllerView.h"
#include "kanban/KanbanPackageLayout.h"
#include "kanban/KanbanSecretKeyCache.h"
#include "secret/SecretContentEnvelope.h"
#include "storage/FileModel.h"

#include <QCoreApplication>

namespace quillmar {

bool KanbanBoardController::canToggleSecretContent() const {
    // A package that is gone is not made again by sealing it.
    return fileModel_ && !isLocked() && !isLoadingBoard_ && displayState_ != DisplayState::missing;
}

bool KanbanBoardController::isSecretContent() const {
    return secretMetadata_ && secretMetadata_->isSecret;
}

// The flag alone does not answer this: isSecretUnlocked_ is also true for a plain board and while
// no file is open, so the header is asked first.
bool KanbanBoardController::isSecretContentUnlocked() const {
    return isSecretContent() && isSecretUnlocked_;
}

void KanbanBoardController::forgetPassword() {
    secretPassword_.reset();
    keys_->clear();
}

// Works out the lock from the header on disk. With no file or no secret header the board counts as
// unlocked and holds no password; a secret header with the id already known leaves lock and
// password as they are; one with another id locks.
void KanbanBoardController::refreshSecretState() {
    if (!fileModel_) {
        secretMetadata_.reset();
        isSecretUnlocked_ = true;
        forgetPassword();
        return;
    }
    // A "main.json" that leads out of the package is no header of its own;
    // the load refuses it.
    const QString mainPath = mainDocumentURL().toLocalFile();
    const auto state = KanbanPackageLayout(packageURL()).resolvesInside(mainPath)
                           ? SecretContentEnvelope::readSecretPayload(mainPath)
                           : std::nullopt;
    const std::optional<SecretContentMetadata> header =
        state && state->isSecretPayload ? state->metadata : std::nullopt;
    if (header && header->isSecret) {
        // The unlock holds for the header it was given for: a board sealed
        // again elsewhere, under a new header, locks.
        if (!secretMetadata_ || secretMetadata_->id != header->id) {
            isSecretUnlocked_ = false;
            forgetPassword();
        }
    } else {
        isSecretUnlocked_ = true;
        forgetPassword();
    }
    // Stored last, because the comparison above needs the header from the refresh before. On a
    // first load there is none, so a secret board starts locked.
    secretMetadata_ = header;
}

// Also called when a toggle was cancelled or refused, so that the controls show the board's real
// state again.
void KanbanBoardController::updateSecretContentView() {
    if (lockScreen_) {
        KanbanBoardLockScreen::State state;
        state.isLocked = isLocked();
        state.canUnlockWithBiometrics =
            secretMetadata_ &&
            environment_.secrets.passwordMemory().canUnlockWithBiometrics(*secretMetadata_);
        if (fileModel_) {
            state.contentURL = mainDocumentURL();
        }
        if (secretMetadata_) {
            state.contentID = secretMetadata_->id;
        }
        lockScreen_->update(state);
    }
    if (view_) {
        view_->secretContentStateChanged();
    }
}

// Acts only when the request differs from the present state; enabling a board that is already
// secret just refreshes the views.
void KanbanBoardController::setSecretContentEnabled(bool enabled) {
    perform([this, enabled] {
        if (!fileModel_ || displayState_ == DisplayState::missing) {
            updateSecretContentView();
        } else if (isSecretContent() && !enabled) {
            turnOffSecretContent();
        } else if (enabled && !isSecretContent()) {
            setUpSecretContent();
        } else {
            updateSecretContentView();
        }
    });
}

void KanbanBoardController::setUpSecretContent() {
    // An empty password, a mismatch or a failure in the store asks again; cancelling, a card that
    // cannot be written, or success ends the loop.
    while (true) {
        const auto entry = view_ ? view_->askForSecretContentPassword() : std::nullopt;
        if (!entry) {
            updateSecretContentView();
            return;
        }
        if (entry->password.isEmpty()) {
            //: Secret content alert
            showKanbanAlert(
                QCoreApplication::translate("KanbanBoardController", "Enter a content password."));
            continue;
        }
        if (entry->password != entry->confirmation) {
            //: Secret content alert
            showKanbanAlert(
                QCoreApplication::translate("KanbanBoardController", "Passwords do not match."));
            continue;
        }
        // Edits still waiting for their timer exist only in memory, so they go to disk before the
        // files are sealed.
        if (!flushPendingCardSaves()) {
            return;
        }
        cancel(pendingReload_);
        // The store seals nothing unless the password also opens every
        // document sealed already, so that a retry after a failure part-way
        // never leaves the board under two passwords.
        const auto metadata = store_.enableSecretContent(packageURL(), entry->password);
        if (!metadata) {
            showKanbanAlert(metadata.error().description());
            continue;
        }
        // The store was called without performWrite, which would have updated the snapshot.
        // saveCard compares card files with it, and against stale entries the board's own sealed
        // files would look like someone else's version.
        recordBoardFileSnapshot();
        // With the new header known here, a later refresh that reads the same id keeps the board
        // unlocked.
        secretMetadata_ = *metadata;
        isSecretUnlocked_ = true;
        // Must come before the assignment below, since it resets secretPassword_ as well as keys_.
        forgetPassword();
        secretPassword_ = entry->password;
        updateSecretContentView();
        return;
    }
}

void KanbanBoardController::turnOffSecretContent() {
    if (!view_ || !view_->confirmTurnOffSecretContent()) {
        updateSecretContentView();
        return;
    }
    // A locked board ends here, because locking forgets the password that the store is given to
    // open the files.
    if (!secretPassword_) {
        //: Secret content alert
        showKanbanAlert(QCoreApplication::translate(
            "KanbanBoardController",
            "Unlock this content again before turning off Secret Content."));
        updateSecretContentView();
        return;
    }
    if (!flushPendingCardSaves()) {
        updateSecretContentView();
        return;
    }
    cancel(pendingReload_);
    // Header and password are dropped only after this succeeds; on failure the board stays secret
    // and unlocked, and turning off can be tried again.
    if (auto disabled = store_.disableSecretContent(packageURL(), secretPassword_); !disabled) {
        showKanbanAlert(disabled.error().description());
        updateSecretContentView();
        return;
    }
    recordBoardFileSnapshot();
    secretMetadata_.reset();
    isSecretUnlocked_ = true;
    forgetPassword();
    updateSecretContentView();
}

// Returns true only when the board went from unlocked to locked. False means an operation is
// running, there was nothing to lock, or an edit could not be written.
bool KanbanBoardController::lockSecretContent() {
    // Locking empties the board, which an operation showing a dialog may
    // still be working on; the lock is tried again later.
    if (operationDepth_ > 0) {
        return false;
    }
    const OperationScope scope(*this);
    if (!isSecretContentUnlocked()) {
        updateSecretContentView();
        return false;
    }
    // Has to run while secretPassword_ is still set, as saveCard passes it to the store. If a card
    // cannot be written the board stays unlocked, so the edit is not lost with the emptied board.
    if (!flushPendingCardSaves()) {
        return false;
    }
    isSecretUnlocked_ = false;
    forgetPassword();
    if (lockScreen_) {
        lockScreen_->clearPassword();
    }
    showLockedBoard();
    return true;
}

void KanbanBoardController::unlock(const QString& password) {
    perform([this, password] {
        if (!fileModel_ || !isLocked()) {
            return;
        }
        const QString mainPath = mainDocumentURL().toLocalFile();
        const auto verified = environment_.secrets.verifyPassword(password, mainPath);
        // The check itself failed, which says nothing about the password, so the typed text is not
        // selected; after a wrong password it is, ready to be typed over.
        if (!verified) {
            if (lockScreen_) {
                lockScreen_->showUnlockError(verified.error().description(), false);
            }
            return;
        }
        if (!*verified) {
            if (lockScreen_) {
                //: Secret content lock screen
                const QString text =
                    QCoreApplication::translate("KanbanBoardController", "Incorrect password.");
                lockScreen_->showUnlockError(text, true);
            }
            return;
        }
        // Flag and password are set before the reload, which needs both to fill the board from its
        // sealed files.
        isSecretUnlocked_ = true;
        secretPassword_ = password;
        environment_.secrets.rememberPassword(password, mainPath);
        reload(true);
        if (lockScreen_) {
            lockScreen_->didUnlock();
        }
    });
}

} // namespace quillmar
