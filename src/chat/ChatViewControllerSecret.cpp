// The secret-content flows of the chat pane: making a chat file secret and
// plain again, the lock screen over a locked chat, unlocking it with the
// password the lock screen hands over, and locking it again.

#include "assistant/SecretChatUnlock.h"
#include "chat/ChatInputTextView.h"
#include "chat/ChatViewController.h"
#include "secret/views/SecretContentViewController.h"
#include "storage/FileModel.h"
#include "storage/SystemService.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>

namespace quillmar {

bool ChatViewController::isSecretContent() const {
    return secretMetadata_ && secretMetadata_->isSecret;
}

bool ChatViewController::isSecretContentUnlocked() const {
    return isSecretContent() && isSecretUnlocked_;
}

bool ChatViewController::canToggleSecretContent() const {
    const bool loading = !chatModel_->messages.isEmpty() && chatModel_->messages.last()->loading;
    return !isNoteAssistant_ && fileModel_ && !isLocked() && !loading;
}

void ChatViewController::setSecretContentEnabled(bool enabled) {
    const bool loading = !chatModel_->messages.isEmpty() && chatModel_->messages.last()->loading;
    if (isNoteAssistant_ || !fileModel_ || loading || isLocked() || enabled == isSecretContent()) {
        updateLockScreen();
        return;
    }
    if (!enabled) {
        turnOffSecretContent();
        return;
    }
    // The envelope seals what is on disk, so the file first gets the chat as shown.
    saveChat(*chatModel_);
    setUpSecretContent();
}

void ChatViewController::setUpSecretContent() {
    const auto enabled = environment_.dialogs.setUpSecretContent(
        view()->window(), environment_.secretService, fileModel_->url().toLocalFile());
    if (enabled) {
        secretMetadata_ = enabled->metadata;
        isSecretUnlocked_ = true;
        secretPassword_ = enabled->password;
        recordWrittenVersion();
    }
    updateLockScreen();
}

void ChatViewController::turnOffSecretContent() {
    const NoteDialogs& dialogs = environment_.dialogs;
    if (dialogs.confirmTurnOffSecretContent(view()->window())) {
        if (!secretPassword_) {
            //: Secret content alert
            dialogs.showSecretContentAlert(
                tr("Unlock this content again before turning off Secret Content."));
        } else if (const auto disabled = environment_.secretService.disableSecretContent(
                       fileModel_->url().toLocalFile(), *secretPassword_);
                   !disabled) {
            dialogs.showSecretContentAlert(disabled.error().description());
        } else {
            secretMetadata_.reset();
            isSecretUnlocked_ = true;
            secretPassword_.reset();
            recordWrittenVersion();
        }
    }
    updateLockScreen();
}

void ChatViewController::secretContentViewControllerDidProvidePassword(SecretContentViewController*,
                                                                       const QString& password) {
    unlockSecretContent(password);
}

void ChatViewController::unlockSecretContent(const QString& password) {
    if (!fileModel_ || !isLocked())
        return;
    // The chat counts as unlocked only with its messages in hand: a file that
    // cannot be opened leaves it locked with no password held.
    auto unlocked = SecretChatUnlock::unlock(environment_.secretService,
                                             fileModel_->url().toLocalFile(), password);
    if (unlocked) {
        isSecretUnlocked_ = true;
        secretPassword_ = unlocked->password;
        open(fileModel_, unlocked->chat, SystemService::modificationDate(fileModel_->url()),
             unlocked->state);
        if (QWidget* focused = QApplication::focusWidget();
            focused && view()->isAncestorOf(focused))
            focused->clearFocus();
        clearLockScreenPassword();
        return;
    }
    if (unlocked.error().unreadableContent) {
        // The password was right: the lock screen stays over the empty chat,
        // and the alert says why.
        clearLockScreenPassword();
        environment_.dialogs.showSecretContentAlert(unlocked.error().description);
        return;
    }
    lockScreen_->setUsingPassword(true);
    lockScreen_->updateUnlockControls();
    lockScreen_->passwordErrorLabel()->setText(unlocked.error().description);
    lockScreen_->passwordErrorLabel()->show();
    if (unlocked.error().incorrectPassword)
        lockScreen_->passwordField()->selectAll();
    lockScreen_->resumeUnlock();
}

bool ChatViewController::lockSecretContent() {
    if (!isSecretContentUnlocked()) {
        updateLockScreen();
        return false;
    }
    if (!chatModel_->messages.isEmpty() && chatModel_->messages.last()->loading) {
        // The answer is kept; the next check locks.
        chatModel_->stopStreaming(true);
        return false;
    }
    if (fileModel_) {
        saveChat(*chatModel_);
        ChatModel::closeOpenChats(fileModel_->url());
        fileModel_->setChatModel(nullptr);
    }
    isSecretUnlocked_ = false;
    secretPassword_.reset();
    installChatModel(ChatModel::make());
    if (isViewLoaded()) {
        chatTextView_->setString(QString());
        placeHolderLabel_->setVisible(true);
    }
    updateInputBar();
    clearLockScreenPassword();
    updateLockScreen();
    return true;
}

// --- The lock screen ---------------------------------------------------------------------

void ChatViewController::installLockScreen() {
    if (lockScreen_->view()->parentWidget() == view())
        return;
    lockScreen_->setDelegate(this);
    // Over the whole pane, following its size.
    lockScreen_->view()->setParent(view());
    lockScreen_->view()->setGeometry(view()->rect());
    lockScreen_->view()->raise();
    view()->installEventFilter(this);
    updateLockScreen();
}

bool ChatViewController::eventFilter(QObject* watched, QEvent* event) {
    if (isViewLoaded() && watched == view() && event->type() == QEvent::Resize)
        lockScreen_->view()->setGeometry(view()->rect());
    return ViewController::eventFilter(watched, event);
}

void ChatViewController::updateLockScreen() {
    if (isViewLoaded() && lockScreen_->view()->parentWidget() == view()) {
        const bool biometrics =
            secretMetadata_ &&
            environment_.secretService.passwordMemory().canUnlockWithBiometrics(*secretMetadata_);
        lockScreen_->configure(isLocked(), biometrics,
                               fileModel_ ? std::optional(fileModel_->url()) : std::nullopt,
                               secretMetadata_ ? std::optional(secretMetadata_->id) : std::nullopt);
        if (lockScreen_->view()->isHidden()) {
            clearLockScreenPassword();
        } else {
            lockScreen_->view()->raise();
            lockScreen_->resumeUnlock();
        }
    }
    updateInputControls();
    emit commandsChanged();
}

void ChatViewController::clearLockScreenPassword() {
    if (!lockScreen_->isViewLoaded())
        return;
    lockScreen_->passwordField()->clear();
    lockScreen_->passwordErrorLabel()->clear();
    lockScreen_->passwordErrorLabel()->hide();
}

} // namespace quillmar
