// The secret-content flows of the chat pane: making a chat file secret and
// plain again, the lock screen over a locked chat, unlocking it with the
// password the lock screen hands over, and locking it again.

#include "assistant/ChatModelCodec.h"
#include "chat/ChatInputTextView.h"
#include "chat/ChatViewController.h"
#include "documents/PaneNoticeView.h"
#include "platform/core/AtomicWrite.h"
#include "secret/SecretContentCrypto.h"
#include "secret/views/SecretContentViewController.h"
#include "storage/ChatFileQueue.h"
#include "storage/FileModel.h"
#include "storage/Logger.h"
#include "storage/OpenChatRegistry.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmar {

namespace {

// A seal or a write back plain that failed after the person left the chat:
// told with the chat's name, since the chat is no longer on screen. While
// the application goes, nobody is there to answer, and the log tells.
void tellToggleFailedAfterLeaving(const NoteDialogs& dialogs, const QString& path,
                                  const SecretContentError& failure) {
    //: Secret content alert when turning Secret Content on or off failed after the person left
    //: the chat; %1 is the chat file's name, %2 the reason
    const QString message = ChatViewController::tr("Secret Content of “%1” was not changed. %2")
                                .arg(QFileInfo(path).fileName(), failure.description());
    if (ChatFileQueue::isFinishing())
        Logger::error(message, "toggleSecretContentInBackground(_:work:)", __LINE__);
    else
        dialogs.showSecretContentAlert(message);
}

// The chat a pane left open on the file (OpenChatRegistry) that the unlock
// shows in place of the one it read, as a plain chat's pane shows it: one
// whose reply still runs (its question and answer are on no disk yet), or
// one that holds the version read. A version it has not seen is shown as
// read.
ChatPointer chatLeftOpenOn(const FileModel& file, const FileIdentity& read) {
    const auto chat =
        std::dynamic_pointer_cast<ChatModel>(OpenChatRegistry::registeredChat(file.url()));
    if (!chat)
        return nullptr;
    const auto& known = chat->fileVersion();
    const bool holdsRead = known && *known == read &&
                           (!known->contentDigest || !read.contentDigest ||
                            *known->contentDigest == *read.contentDigest);
    return chat->isReplying() || holdsRead ? chat : nullptr;
}

} // namespace

bool ChatViewController::isSecretContent() const {
    return secretMetadata_ && secretMetadata_->isSecret;
}

bool ChatViewController::isSecretContentUnlocked() const {
    return isSecretContent() && isSecretUnlocked_;
}

bool ChatViewController::canToggleSecretContent() const {
    return !isNoteAssistant_ && fileModel_ && takesChanges() && !isAnswering() && !isLoading_ &&
           !isTogglingSecretContent();
}

void ChatViewController::setSecretContentEnabled(bool enabled) {
    if (!canToggleSecretContent() || enabled == isSecretContent()) {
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
    const auto password = environment_.dialogs.askNewSecretContentPassword(view()->window());
    if (password && fileModel_)
        sealFile(*password);
    updateLockScreen();
}

void ChatViewController::toggleSecretContentInBackground(
    const QString& notice, std::function<SecretToggleEnd(const QString& path)> work) {
    auto* shown = new PaneNoticeView(notice);
    shown->closeButton()->hide();
    // Above the input, which goes on taking keys.
    auto* layout = static_cast<QVBoxLayout*>(view()->layout());
    layout->insertWidget(layout->indexOf(chatContainerView_), shown);
    secretContentNotice_ = shown;
    const auto handover = std::make_shared<ChatSaveHandover>(fileModel_, secretPassword_, true,
                                                             secretMetadata_, keptCopy_);
    toggleHandover_ = handover;
    // A check of the bytes on disk would tell of the file before this work.
    versionCheck_.cancel();
    ChatFileQueue::of(fileModel_->url())
        ->enqueue([self = QPointer(this), work = std::move(work), handover,
                   dialogs = environment_.dialogs](
                      const QString& path) -> std::optional<ChatFileQueue::Work> {
            return [self, work, handover, dialogs, path] {
                return ChatFileQueue::End([self, handover, dialogs, path, ended = work(path)] {
                    handover->fileChanged(ended.sealedUnder);
                    if (!self) {
                        if (ended.failure)
                            tellToggleFailedAfterLeaving(dialogs, path, *ended.failure);
                        return;
                    }
                    self->toggleHandover_.reset();
                    delete self->secretContentNotice_.data();
                    ended.end(*self);
                    self->saveHeldBackChat();
                });
            };
        });
}

void ChatViewController::handOverSaves() {
    // The file is still being sealed or written back plain: what waits for
    // that, and the reply's saves, go out with the password it leaves.
    if (toggleHandover_) {
        if (const ChatPointer held = std::exchange(heldBackSave_, nullptr))
            toggleHandover_->saveChat(*held);
        chatModel_->keepDocumentContextWhileReplying(toggleHandover_);
        return;
    }
    if (!isNoteAssistant_ && fileModel_ && takesChanges())
        chatModel_->keepDocumentContextWhileReplying(std::make_shared<ChatSaveHandover>(
            fileModel_, secretPassword_, false, secretMetadata_, keptCopy_));
}

void ChatViewController::saveHeldBackChat() {
    // A seal that failed and was asked for again holds it on.
    if (isTogglingSecretContent())
        return;
    if (const ChatPointer held = std::exchange(heldBackSave_, nullptr))
        saveChat(*held);
}

void ChatViewController::sealFile(const QString& password) {
    //: Chat pane notice while Secret Content is being turned on for the chat shown
    const QString notice = tr("Encrypting this chat…");
    toggleSecretContentInBackground(
        notice, [service = environment_.secretService, password](const QString& path) {
            // What the seal writes is the version the chat has seen, bytes and all.
            const SaveGuard guard(path);
            auto enabled = service.enableSecretContent(path, password);
            // A seal that failed left the file plain.
            SecretToggleEnd ended{
                .sealedUnder = enabled ? std::optional(password) : std::optional<QString>(),
                .failure = enabled ? std::optional<SecretContentError>() : enabled.error()};
            ended.end = [password, enabled = std::move(enabled),
                         written = guard.written()](ChatViewController& chat) {
                chat.finishSealing(password, enabled, written);
            };
            return ended;
        });
}

void ChatViewController::finishSealing(
    const QString& password,
    const std::expected<SecretContentMetadata, SecretContentError>& enabled,
    const std::optional<FileIdentity>& written) {
    if (!enabled) {
        environment_.dialogs.showSecretContentAlert(enabled.error().description());
        // Nobody is there to answer while the pane or the application goes.
        if (!ChatFileQueue::isFinishing())
            setUpSecretContent();
        return;
    }
    secretMetadata_ = *enabled;
    isSecretUnlocked_ = true;
    secretPassword_ = password;
    recordWrittenVersion(written);
    updateLockScreen();
}

void ChatViewController::turnOffSecretContent() {
    const NoteDialogs& dialogs = environment_.dialogs;
    if (dialogs.confirmTurnOffSecretContent(view()->window())) {
        if (secretPassword_) {
            unsealFile(*secretPassword_);
        } else {
            //: Secret content alert
            dialogs.showSecretContentAlert(
                tr("Unlock this content again before turning off Secret Content."));
        }
    }
    updateLockScreen();
}

void ChatViewController::unsealFile(const QString& password) {
    //: Chat pane notice while Secret Content is being turned off for the chat shown
    const QString notice = tr("Decrypting this chat…");
    toggleSecretContentInBackground(
        notice, [service = environment_.secretService, password](const QString& path) {
            const SaveGuard guard(path);
            auto disabled = service.disableSecretContent(path, password);
            // One that failed left the file sealed under the password.
            SecretToggleEnd ended{.sealedUnder = disabled ? std::optional<QString>() : password,
                                  .failure = disabled ? std::optional<SecretContentError>()
                                                      : disabled.error()};
            ended.end = [disabled = std::move(disabled), written = guard.written()](
                            ChatViewController& chat) { chat.finishUnsealing(disabled, written); };
            return ended;
        });
}

void ChatViewController::finishUnsealing(const std::expected<void, SecretContentError>& disabled,
                                         const std::optional<FileIdentity>& written) {
    if (!disabled) {
        environment_.dialogs.showSecretContentAlert(disabled.error().description());
    } else {
        secretMetadata_.reset();
        isSecretUnlocked_ = true;
        secretPassword_.reset();
        recordWrittenVersion(written);
    }
    updateLockScreen();
}

void ChatViewController::secretContentViewControllerDidProvidePassword(SecretContentViewController*,
                                                                       const QString& password) {
    unlockSecretContent(password);
}

void ChatViewController::unlockSecretContent(const QString& password) {
    // A second password while the first one's read runs waits for its answer.
    if (!fileModel_ || !isLocked() || isUnlocking_)
        return;
    // The verifier is in the header shown: a wrong password is told at once,
    // without the file being read. The read checks the right one again
    // against the file as it is then.
    if (!SecretContentCrypto::passwordMatches(password, *secretMetadata_)) {
        refuseUnlock(SecretChatUnlock::incorrectPasswordRefusal());
        return;
    }
    isUnlocking_ = true;
    const std::uint64_t generation = ++unlockGeneration_;
    // Read after the work on the file asked before (a save the lock, or a
    // pane that was left, handed over), so that the chat shown is the one
    // that work leaves.
    ChatFileQueue::of(fileModel_->url())
        ->enqueue([self = QPointer(this), service = environment_.secretService, password,
                   generation](const QString& path) -> std::optional<ChatFileQueue::Work> {
            return [self, service, password, generation, path] {
                auto opened = SecretChatUnlock::open(service, path, password);
                // A copy of the chat as read, taken before anyone shares it.
                const ChatPointer record = opened ? opened->chat->recordSnapshot() : nullptr;
                return ChatFileQueue::End([self, generation, opened, record] {
                    if (self)
                        self->finishUnlock(generation, opened, record);
                });
            };
        });
}

void ChatViewController::finishUnlock(
    std::uint64_t generation,
    std::expected<SecretChatUnlock::Unlocked, SecretChatUnlock::Refusal> opened,
    const ChatPointer& record) {
    if (generation != unlockGeneration_)
        return;
    isUnlocking_ = false;
    if (!fileModel_ || !isLocked())
        return;
    if (!opened) {
        refuseUnlock(opened.error());
        return;
    }
    // The chat counts as unlocked only with its messages in hand: a file that
    // cannot be opened leaves it locked with no password held.
    isSecretUnlocked_ = true;
    secretPassword_ = opened->password;
    SecretChatUnlock::remember(environment_.secretService, *opened);
    ChatPointer chat = chatLeftOpenOn(*fileModel_, opened->version);
    if (!chat) {
        // The version read, with the digest of its bytes, is the one the chat
        // has seen: a later check compares the bytes, not only the times.
        chat = opened->chat;
        chat->setFileVersion(opened->version);
    }
    open(fileModel_, chat, opened->version.modified, opened->state);
    savedRecord_ = record;
    if (QWidget* focused = QApplication::focusWidget(); focused && view()->isAncestorOf(focused))
        focused->clearFocus();
    clearLockScreenPassword();
}

void ChatViewController::refuseUnlock(const SecretChatUnlock::Refusal& refusal) {
    if (refusal.unreadableContent) {
        // The password was right: the lock screen stays over the empty chat,
        // and the alert says why.
        clearLockScreenPassword();
        environment_.dialogs.showSecretContentAlert(refusal.description);
        return;
    }
    lockScreen_->setUsingPassword(true);
    lockScreen_->updateUnlockControls();
    lockScreen_->passwordErrorLabel()->setText(refusal.description);
    lockScreen_->passwordErrorLabel()->show();
    if (refusal.incorrectPassword)
        lockScreen_->passwordField()->selectAll();
    lockScreen_->resumeUnlock();
}

void ChatViewController::cancelUnlock() {
    ++unlockGeneration_;
    isUnlocking_ = false;
}

bool ChatViewController::lockSecretContent() {
    // A chat being written back plain has nothing left to lock once that ends.
    if (!isSecretContentUnlocked() || isTogglingSecretContent()) {
        updateLockScreen();
        return false;
    }
    if (!chatModel_->messages.isEmpty() && chatModel_->messages.last()->loading) {
        // The answer is kept; the next check locks.
        chatModel_->stopStreaming(true);
        return false;
    }
    if (fileModel_) {
        // Sealed under the password, which goes now. The write is left to the
        // file's queue; a chat as it was last read or written needs none.
        if (!savedRecord_ || !ChatModelCodec::sameRecord(*chatModel_, *savedRecord_))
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
