#pragma once

#include "assistant/ChatFileSave.h"
#include "assistant/ChatModel.h"
#include "assistant/ChatSaveHandover.h"
#include "assistant/SecretChatUnlock.h"
#include "assistant/UnsavedChatCopy.h"
#include "chat/ChatInputTextView.h"
#include "chat/ChatTableView.h"
#include "chat/ChatTitleField.h"
#include "chat/RowChatCellDelegate.h"
#include "documents/PaneNoticeView.h"
#include "documents/TextZoomControlling.h"
#include "platform/core/FileContentCheck.h"
#include "platform/core/FileIdentity.h"
#include "platform/core/FileTime.h"
#include "platform/text/TextViewDelegate.h"
#include "secret/SecretContentMetadata.h"
#include "secret/SecretContentService.h"
#include "secret/views/NoteDialogs.h"
#include "secret/views/SecretContentViewControllerDelegate.h"
#include "sidebar/views/ContentFinder.h"
#include "storage/SystemService.h"
#include "theme/HostedDocumentControllers.h"
#include "theme/SecretContentControlling.h"
#include "theme/ViewController.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

class ChatFinder;
class ChatOptionMenus;
class LLMClient;
class NoteAssistantHistoryStore;
class RowChatCell;
class SecretContentViewController;
struct VendorModel;

// The pane that shows one chat: its message rows, the input with its
// placeholder, the stop button and the bar of buttons around the input. It
// works as the document of a ".llm" file in the main pane, or as the note
// assistant of the right sidebar, following the open note or board, whose
// chats live in the note's assistant history instead of a file.
//
// A chat file can be made secret: it is then shown behind the lock screen
// until its password is given, and the file on disk only ever holds the
// sealed chat. The pane zooms the shared note font size and is searched by
// the find bar through its ChatFinder.
//
// The chat file is written, sealed and written back plain off the main
// thread, one of these at a time, in the file's queue (ChatFileQueue), which
// outlives the pane: leaving a chat, or locking it, hands its pending saves
// over and holds nothing up. A chat left while its answer streams in, or
// while its file is being sealed or written back plain, is saved without the
// pane once that ends, sealed when its file is, and followed to where another
// program moved its file, or kept aside (ChatSaveHandover). A save
// never replaces a version of the chat file that the chat has not seen
// (ChatDocument::fileVersion()): a version written by others meanwhile is
// kept beside the file as a conflict copy. Such a version is otherwise read
// again, off the main thread through the reader that takes regular files only
// (a FIFO or a device in place of the chat is refused at once), keeping the
// message at the top of the view; while an answer streams in, the chat has
// unsaved content and is not reloaded. A question the person asks while the
// file is read again wins over what the read finds: messages the other
// version only added are taken in before the question, and any other version
// (even one that does not read as a chat) is kept as a conflict copy by the
// chat's next save. Tools still running for a reply the person stopped win
// the same way: the chat they record their results in stays, and is saved
// once they end. Files attached but not yet sent stay after whatever
// version a reload shows.
//
// Otherwise a file that does not read as a chat is never written over: the
// pane says why, and the chat takes no question or change until the file
// reads again.
//
// The controller is its chat's delegate and document context (through a
// small bridge the chat holds weakly). Main thread only.
class ChatViewController : public ViewController,
                           public ChatDocumentController,
                           public RowChatCellDelegate,
                           public TextViewDelegate,
                           public SecretContentControlling,
                           public TextZoomControlling,
                           public ContentFinding,
                           public SecretContentViewControllerDelegate {
    Q_OBJECT

public:
    struct Environment {
        // The Copilot token step; unset: the GitHub token endpoint.
        std::function<void(const std::shared_ptr<VendorModel>&,
                           std::function<void(std::optional<QString>, double)>)>
            requestCopilotToken;
        // Where the note assistant keeps its chats; unset: the shared store.
        std::shared_ptr<NoteAssistantHistoryStore> historyStore;
        // The current-context block of the note assistant's messages; unset:
        // the shared tool service's.
        std::function<QString()> currentContextBlock;
        // The secret-content questions and the "Secret Content" alert.
        NoteDialogs dialogs = NoteDialogs::standard();
        // Its password memory also serves the lock screen's biometric unlock.
        SecretContentService secretService = SecretContentService();
    };

    // Input box heights around the text: the text's height plus this,
    // within the limits.
    static constexpr int InputExtraHeight = 75;
    static constexpr int MinimumInputHeight = 91;
    static constexpr int MaximumInputHeight = 500;

    explicit ChatViewController(QObject* parent = nullptr);
    explicit ChatViewController(Environment environment, QObject* parent = nullptr);
    ~ChatViewController() override;

    // --- Opening, saving and reloading -------------------------------------------------
    // Binds a chat file and shows its chat once it has been read and decoded
    // off the main thread (isLoading() meanwhile, when the input takes no
    // text and nothing is saved); a file that cannot be read as a chat shows
    // an empty chat with the reason.
    void load(std::shared_ptr<FileModel> fileModel);
    // Shows a chat file that may be secret; a secret one is bound locked,
    // from its header alone. A plain one is load()ed.
    void open(std::shared_ptr<FileModel> fileModel, std::optional<FileTime> date) override;
    // Shows a chat file with a chat already decoded.
    void open(std::shared_ptr<FileModel> fileModel, ChatPointer chat, std::optional<FileTime> date);
    void setFileModel(std::shared_ptr<FileModel> fileModel) override;
    void installChatModel(ChatPointer chat);
    // Writes the chat to its file, or to the note's history. The file is
    // written off the main thread through its queue (ChatFileSave), from a
    // copy of the chat taken when the save's turn comes, after the work on
    // the file asked before.
    void saveChat(ChatModel& chat);
    // Work on the chat's file runs or waits: a write, a seal, a write back
    // plain, or an unlock's read.
    bool isWritingFile() const;
    // Reads the chat file again, in the background, when the version on disk
    // is not the one the chat last read or wrote, unless an answer streams in.
    void reloadIfFileChanged() override;
    // The chat file is being read in the background to open it.
    bool isLoading() const { return isLoading_; }
    // A reload is being read in the background.
    bool isReloading() const { return isReloading_; }
    void stopStreaming() override;
    QWidget* chatTextView() const override;

    // --- The file gone from its path ---------------------------------------------------
    // Another program deleted the chat's file or moved it away, and the host
    // found it nowhere: the chat stays, with a notice that says so, and its
    // file is not written again (the deletion stands). What changes in it
    // (a question, its answer) is saved to a copy kept aside in the "Local"
    // source instead (UnsavedChatCopy), sealed when the chat is secret, which
    // the notice names and each later save replaces. Once the file is found
    // where it went, or is back at its path, saves go there again, and the
    // copy goes once one has landed.
    bool isFileGone() const override { return fileGone_.has_value(); }
    void setFileGone() override;
    void fileWasFound() override;
    void fileStaysGone() override;
    PaneNoticeView* fileGoneNotice() const { return fileGoneNotice_; }
    // The copy that holds the chat while its file is gone.
    const std::optional<UnsavedChatCopy::Copy>& keptCopy() const { return *keptCopy_; }

    // --- The note assistant ------------------------------------------------------------
    void setUpNoteAssistant();
    // Binds the assistant to another note or board (none: nothing open).
    void switchNoteAssistant(const std::optional<QUrl>& url);
    void stopNoteAssistantActivity();
    void installNoteAssistantChat(ChatPointer chat);
    void newNoteAssistantChat();
    void openNoteAssistantHistory(const QString& name);
    // The menu of the chat menu button: a new chat and the note's chats.
    std::unique_ptr<QMenu> makeNoteAssistantChatMenu();
    void setNoteAssistantInputEnabled(bool enabled) { noteAssistantInputEnabled_ = enabled; }

    // --- Sending -----------------------------------------------------------------------
    void send();
    void resend(const MessagePointer& message) override;
    void continueSend(const std::optional<QString>& copilotToken, double expiresAt,
                      const std::shared_ptr<VendorModel>& vendor);
    void appendErrorMessage(const QString& text);
    void stopAction();
    void updateInputControls();
    void updateInputHeight();
    void updateInputBar();

    // --- Rows --------------------------------------------------------------------------
    void deleteMessage(const MessagePointer& message) override;
    void removeLastMessages(qsizetype count);
    void reloadMessages();
    void noteRowsChangedAndScrollToEnd();
    void reloadLastMessageRow(bool refreshModifiedDate);
    // The row of that message, which need not be the last.
    void reloadMessageRow(const MessagePointer& message);

    bool textViewDoCommand(TextView* view, const QString& command) override;
    void textDidChange(TextView* view) override;

    // --- State -------------------------------------------------------------------------
    const ChatPointer& chatModel() const { return chatModel_; }
    const std::shared_ptr<FileModel>& fileModel() const { return fileModel_; }
    bool isNoteAssistant() const { return isNoteAssistant_; }
    const std::optional<QUrl>& noteAssistantFileURL() const { return noteAssistantFileURL_; }
    bool isLocked() const;
    const std::optional<FileTime>& modifiedDate() const { return modifiedDate_; }
    // The version of the chat file the shown chat last read or wrote.
    const std::optional<FileIdentity>& seenVersion() const override {
        return chatModel_->fileVersion();
    }
    ChatTableView* chatTableView() const { return chatTableView_; }
    ChatInputTextView* inputTextView() const { return chatTextView_; }
    QLabel* placeHolderLabel() const { return placeHolderLabel_; }
    QWidget* chatContainerView() const { return chatContainerView_; }
    QPushButton* stopButton() const { return stopButton_; }
    QToolButton* noteAssistantChatMenuButton() const { return noteAssistantChatMenuButton_; }
    QToolButton* aiVendorButton() const { return aiVendorButton_; }
    QToolButton* aiModelButton() const { return aiModelButton_; }
    // The chat file's name, shown with a file in chat-file mode.
    ChatTitleField* chatTitleField() const { return chatTitleField_; }
    // The vendor, model and Codex option menus of the input bar (the view
    // must be loaded).
    ChatOptionMenus& optionMenus() const { return *optionMenus_; }

    void setUpAppearance() override;
    void applyTheme() override;

    // --- Secret chats ------------------------------------------------------------------
    bool canToggleSecretContent() const override;
    bool isSecretContent() const override;
    bool isSecretContentUnlocked() const override;
    void setSecretContentEnabled(bool enabled) override;
    bool lockSecretContent() override;
    void secretContentViewControllerDidProvidePassword(SecretContentViewController* controller,
                                                       const QString& password) override;
    // Tries the password on the locked chat file: a wrong one is told at
    // once from the file's header; the right one opens the chat from one
    // read and decode off the main thread (isUnlocking() meanwhile). A chat
    // left open on the file whose reply still runs, or that holds the version
    // read, is shown instead, as a plain chat's is: one chat per file.
    void unlockSecretContent(const QString& password);
    bool isUnlocking() const { return isUnlocking_; }
    // Secret Content is being turned on or off: the file is sealed or
    // written back plain off the main thread, behind a notice in the pane.
    // Meanwhile the chat takes keys and messages, but is neither saved nor
    // read again nor locked; what was held back is saved once it ends.
    bool isTogglingSecretContent() const { return secretContentNotice_ != nullptr; }
    PaneNoticeView* secretContentNotice() const { return secretContentNotice_; }
    SecretContentViewController* secretContentViewController() const { return lockScreen_; }
    // Configures the lock screen for the current secret state.
    void updateLockScreen();

    // --- Zoom --------------------------------------------------------------------------
    bool canZoomIn() const override;
    bool canZoomOut() const override;
    void zoomIn() override;
    void zoomOut() override;
    // The chat's text size: the interface font at the note base font size.
    static double displayedFontSize();

    // --- Find --------------------------------------------------------------------------
    ContentFinder* contentFinder() override;
    ChatFinder* chatFinder() const { return chatFinder_; }

    // --- Attachments -------------------------------------------------------------------
    // Opens the attach menu above the context button.
    void contextAction();
    // The attachment file picker, as a window-modal dialog.
    void addTextField();
    // One file row per file, in order; nothing is sent or saved.
    void appendAttachments(const QList<QUrl>& files);
    QToolButton* contextButton() const { return contextButton_; }
    QMenu* contextMenu() const { return contextMenu_; }

signals:
    // The secret state changed: the window's commands revalidate.
    void commandsChanged();

protected:
    QWidget* loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Bridge;
    friend class Bridge;

    // open() with the file's secret state as it was read with the chat.
    void open(std::shared_ptr<FileModel> fileModel, ChatPointer chat, std::optional<FileTime> date,
              const std::optional<SecretContentState>& state);

    // The vendor's client, after loading its keychain values; none when the
    // vendor has no usable configuration (its settings may have opened).
    std::shared_ptr<LLMClient> makeClient();
    // Starts the send path that the vendor's id picks: an agent, the
    // Responses API, the Copilot token step or chat completions.
    void startSendPath(const std::shared_ptr<VendorModel>& vendor,
                       const std::shared_ptr<LLMClient>& client);
    void requestAuthTokenThenSend(const std::shared_ptr<VendorModel>& vendor);
    RowChatCell* cellForRow(int row, RowChatCell* reusable);
    int estimatedHeightForRow(int row, int width) const;
    void bindChat();
    QString currentContextBlock() const;
    NoteAssistantHistoryStore& historyStore() const;
    // The version of the file the pane knows: the one the chat last read or
    // wrote, or the one that did not read as a chat.
    const std::optional<FileIdentity>& knownVersion() const;
    // Whether a version of the file the chat has not seen may be read now.
    bool mayReadChangedFile() const;
    // The last message is an answer still streaming in.
    bool isAnswering() const;
    // The person may change the chat: it is unlocked and its file readable.
    bool takesChanges() const;
    // Reads the version on disk, or shows it locked.
    void readChangedFile(const std::optional<FileIdentity>& disk);
    // Re-reads the chat record from disk, past the chat kept by the file model.
    void reloadFromDisk();
    struct ReadChatFile;
    // Reads the bound chat file off the main thread and shows its chat;
    // previousPath and previousMetadata are the binding before load().
    void readChat(const std::optional<QString>& previousPath,
                  const std::optional<SecretContentMetadata>& previousMetadata);
    // Reads and decodes the file off the main thread, then applies what was
    // read unless another read or a save came first. With the chat as it was
    // when the read started (a copy), the read also tells whether the file
    // holds that chat with messages added.
    void readInBackground(const std::shared_ptr<FileModel>& file,
                          std::function<void(ReadChatFile)> apply, ChatPointer base = nullptr);
    void cancelRead();
    // The chat shown when a reload's read started, without the files
    // attached but not yet written.
    struct ReloadBase {
        QList<MessagePointer> messages;
        std::uint64_t personChanges = 0;
    };
    void applyReload(const std::shared_ptr<FileModel>& file, ReadChatFile read,
                     const ReloadBase& base);
    // Applies a reload read while the person changed the chat, or while
    // tools run for its reply: the chat stays, with the messages the file
    // only added taken in before the person's.
    void reconcileReload(const ReadChatFile& read, const ReloadBase& base);
    // The file rows the person attached that no write of the file holds yet,
    // in the chat's order.
    QList<MessagePointer> unsavedAttachments() const;
    // After a write of the shown chat: the attached rows it holds are on disk.
    void forgetWrittenAttachments(const ChatModel& written);
    // Shows why the version of the file on disk does not read as a chat; the
    // chat then takes no change and nothing is written over that version.
    void setUnreadableFile(const std::optional<FileIdentity>& version, const QString& reason);
    // The file reads again.
    void clearUnreadableFile();
    // Gives a chat that does not know the version of its file the one its
    // text was read from, modifiedDate having been taken before the read.
    void recordReadVersion(std::optional<FileTime> modifiedDate);
    // After a write of the file that did not go through saveChat(): written
    // is what that write put at the path, when it tells.
    void recordWrittenVersion(const std::optional<FileIdentity>& written);
    void setStopButtonVisible(bool visible);
    void updateChatTitleField();

    void installLockScreen();
    void clearLockScreenPassword();
    // Drops an unlock under way.
    void cancelUnlock();
    // record: the chat as read, kept apart from the one shown.
    void finishUnlock(std::uint64_t generation,
                      std::expected<SecretChatUnlock::Unlocked, SecretChatUnlock::Refusal> opened,
                      const ChatPointer& record);
    // Shows why the password did not unlock the chat and asks again.
    void refuseUnlock(const SecretChatUnlock::Refusal& refusal);
    void setUpSecretContent();
    void turnOffSecretContent();
    // What the main thread does with the result of work on the chat's file,
    // while the pane is there.
    using FileWorkEnd = std::function<void(ChatViewController&)>;
    // How a seal of the chat's file, or its write back plain, ended.
    struct SecretToggleEnd {
        // What the pane takes in, while it is there.
        FileWorkEnd end;
        // The password the file is sealed under after it; none: plain.
        std::optional<QString> sealedUnder;
        std::optional<SecretContentError> failure;
    };
    // url: where the save was asked for.
    void finishSave(const ChatPointer& chat, const QUrl& url,
                    const std::optional<ChatFileSave::Written>& written);
    // Runs work that turns the chat's file secret or plain off the main
    // thread, in the file's queue, behind a notice with the text: a long chat
    // takes seconds to read, encrypt or decrypt, and write. A pane that goes
    // meanwhile leaves the chat's saves waiting for it (handOverSaves()).
    void toggleSecretContentInBackground(const QString& notice,
                                         std::function<SecretToggleEnd(const QString& path)> work);
    // As the pane goes: a reply still coming in, and a save that waits for
    // the file to be sealed or written back plain, are saved to the file as
    // it is then, sealed or plain, without the pane (ChatSaveHandover).
    // Nothing is waited for.
    void handOverSaves();
    // Saves the chat whose save came while Secret Content was turned on or
    // off, once that has ended.
    void saveHeldBackChat();
    // Seals the file under the password; the set-up is asked again when that
    // fails.
    void sealFile(const QString& password);
    // written: what the seal put at the path, when it wrote.
    void finishSealing(const QString& password,
                       const std::expected<SecretContentMetadata, SecretContentError>& enabled,
                       const std::optional<FileIdentity>& written);
    // Writes the file back plain, decrypted with the password.
    void unsealFile(const QString& password);
    void finishUnsealing(const std::expected<void, SecretContentError>& disabled,
                         const std::optional<FileIdentity>& written);
    // Saves the chat whose file is gone to its copy kept aside.
    void keepChatAside();
    void showFileGoneNotice();
    // Another file is bound: what was gone is no longer shown.
    void forgetFileGone();
    // Stores the zoomed note font size; false when it is at its limit.
    bool adjustNoteFontSize(double step);
    void zoom(double step);
    void reloadAllMessageRows();
    // Runs the active find again once the rows have been quiet for a moment.
    void scheduleFinderRefresh();

    Environment environment_;
    std::shared_ptr<Bridge> bridge_;
    ChatPointer chatModel_;
    std::shared_ptr<FileModel> fileModel_;
    std::optional<FileTime> modifiedDate_;
    // Counts reads started; a save moves it on too, so that a reload read
    // before the save is dropped.
    std::uint64_t readGeneration_ = 0;
    bool isLoading_ = false;
    bool isReloading_ = false;
    // Counts the questions and resends the person made, which a reload read
    // before them reconciles with instead of replacing.
    std::uint64_t personChanges_ = 0;
    // The file rows attached since the chat's last write (some may have been
    // removed since): nothing is saved on attaching, and a reload keeps them.
    QList<MessagePointer> attachedSinceWrite_;
    // The version on disk that did not read as a chat, and why.
    struct UnreadableFile {
        std::optional<FileIdentity> version;
        QString reason;
    };
    std::optional<UnreadableFile> unreadableFile_;
    QPointer<PaneNoticeView> unreadableNotice_;
    // Reads the bytes on disk where the metadata tells no change.
    FileContentCheck versionCheck_;
    // Counts unlocks started, so that one overtaken by another binding is
    // dropped.
    std::uint64_t unlockGeneration_ = 0;
    bool isUnlocking_ = false;
    std::optional<SecretContentMetadata> secretMetadata_;
    bool isSecretUnlocked_ = true;
    std::optional<QString> secretPassword_;
    QPointer<PaneNoticeView> secretContentNotice_;
    // The chat whose save came while Secret Content was turned on or off, to
    // be saved once the file has its new form.
    ChatPointer heldBackSave_;
    // Where the chat's saves go should the pane go before the file has its
    // new form.
    std::shared_ptr<ChatSaveHandover> toggleHandover_;
    // The file gone from its path: looked for by the host, or nowhere.
    enum class FileGone { searching, gone };
    std::optional<FileGone> fileGone_;
    // A save was asked while the file was gone: the chat holds what its file
    // does not.
    bool changedWhileFileGone_ = false;
    // Shared with the handover of the chat's saves, should the pane go while
    // its reply runs; a new one each time a file is bound.
    ChatFileSave::KeptCopy keptCopy_ = std::make_shared<std::optional<UnsavedChatCopy::Copy>>();
    QPointer<PaneNoticeView> fileGoneNotice_;
    // The chat shown as this pane last read it from its file or wrote it
    // there: a lock with nothing changed since writes nothing.
    ChatPointer savedRecord_;
    bool isNoteAssistant_ = false;
    bool noteAssistantInputEnabled_ = true;
    std::optional<QUrl> noteAssistantFileURL_;

    QPointer<ChatTitleField> chatTitleField_;
    QPointer<ChatTableView> chatTableView_;
    QPointer<QWidget> chatContainerView_;
    QPointer<ChatInputTextView> chatTextView_;
    QPointer<QLabel> placeHolderLabel_;
    QPointer<QPushButton> stopButton_;
    QPointer<QToolButton> contextButton_;
    QPointer<QToolButton> aiVendorButton_;
    QPointer<QToolButton> aiModelButton_;
    QPointer<QToolButton> noteAssistantChatMenuButton_;
    QPointer<QMenu> contextMenu_;
    SecretContentViewController* lockScreen_;
    ChatFinder* chatFinder_ = nullptr;
    ChatOptionMenus* optionMenus_ = nullptr;
};

} // namespace quillmar
