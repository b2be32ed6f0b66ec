#include "chat/ChatViewController.h"

#include "assistant/ChatModelCodec.h"
#include "assistant/LLMService.h"
#include "assistant/NoteAssistantHistoryStore.h"
#include "assistant/tools/NoteAssistantToolService.h"
#include "chat/ChatFinder.h"
#include "chat/ChatInputTextView.h"
#include "chat/ChatOptionMenus.h"
#include "chat/ChatTableView.h"
#include "platform/core/ChangedStretch.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileReading.h"
#include "platform/core/PosixFile.h"
#include "platform/core/StrictUtf8.h"
#include "secret/SecretContentEnvelope.h"
#include "secret/views/SecretContentViewController.h"
#include "storage/ChatDocumentCodec.h"
#include "storage/ChatFileQueue.h"
#include "storage/FileModel.h"
#include "storage/Global.h"
#include "storage/Logger.h"
#include "storage/Notifications.h"
#include "storage/OpenChatRegistry.h"
#include "storage/Settings.h"
#include "storage/SystemService.h"
#include "storage/VendorModel.h"
#include "theme/InterfaceFonts.h"
#include "theme/ThemeService.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmar {

// What the chat model holds (weakly) of the controller: its delegate and its
// document context. The controller outlives no chat's use of it: it cuts the
// bridge when it goes.
class ChatViewController::Bridge final : public ChatModelDelegate, public ChatModelDocumentContext {
public:
    explicit Bridge(ChatViewController* controller)
        : controller_(controller) {}
    void detach() { controller_ = nullptr; }

    void noteRowsChangedAndScrollToEnd() override {
        if (controller_)
            controller_->noteRowsChangedAndScrollToEnd();
    }
    void reloadLastMessageRow(bool refreshModifiedDate) override {
        if (controller_)
            controller_->reloadLastMessageRow(refreshModifiedDate);
    }
    void reloadMessageRow(const MessagePointer& message) override {
        if (controller_)
            controller_->reloadMessageRow(message);
    }
    std::shared_ptr<FileModel> fileModel() const override {
        return controller_ ? controller_->fileModel_ : nullptr;
    }
    void setFileModel(std::shared_ptr<FileModel> fileModel) override {
        if (controller_)
            controller_->setFileModel(std::move(fileModel));
    }
    bool isNoteAssistant() const override { return controller_ && controller_->isNoteAssistant_; }
    void saveChat(ChatModel& chat) override {
        if (controller_)
            controller_->saveChat(chat);
    }

private:
    ChatViewController* controller_;
};

namespace {

// The secret state of a chat file as its header tells it: a large secret
// chat shows locked without its sealed box being read.
std::optional<SecretContentState> secretState(const std::shared_ptr<FileModel>& file) {
    if (!file)
        return std::nullopt;
    const auto header = SecretContentEnvelope::readHeader(file->url().toLocalFile());
    return header ? std::optional(header->state) : std::nullopt;
}

// The chat already open on the file, by this or another pane.
ChatPointer openChatOf(const FileModel& file) {
    if (auto chat = std::dynamic_pointer_cast<ChatModel>(file.chatModel()))
        return chat;
    return std::dynamic_pointer_cast<ChatModel>(OpenChatRegistry::registeredChat(file.url()));
}

std::optional<QString> pathOf(const std::shared_ptr<FileModel>& file) {
    return file ? std::optional(file->url().toLocalFile()) : std::nullopt;
}

// What makes a message row the same row for a reload.
std::tuple<QString, QString, std::optional<QString>> rowKey(const MessagePointer& message) {
    return {message->role, message->content, message->kind};
}

std::vector<std::tuple<QString, QString, std::optional<QString>>>
rowKeys(const QList<MessagePointer>& messages) {
    std::vector<std::tuple<QString, QString, std::optional<QString>>> keys;
    keys.reserve(size_t(messages.size()));
    for (const MessagePointer& message : messages) {
        keys.push_back(rowKey(message));
    }
    return keys;
}

std::optional<QString> standardizedPath(const std::optional<QUrl>& url) {
    if (!url)
        return std::nullopt;
    return QFileInfo(url->toLocalFile()).absoluteFilePath();
}

} // namespace

// A chat file as read off the main thread, to open it or to read it again.
struct ChatViewController::ReadChatFile {
    // Taken before the read, with the digest of the bytes read.
    std::optional<FileIdentity> version;
    // The file is UTF-8 text, as opposed to one that could not be read.
    bool isText = false;
    bool isSecretPayload = false;
    // The file's chat; none when the file holds no chat record.
    ChatPointer chat;
    // Why a file that is there holds no chat: the reader's message.
    std::optional<QString> failure;
    // How many messages the file's chat holds after those of the chat the
    // read was compared with, when it holds that chat unchanged.
    std::optional<qsizetype> appendedMessages;

    std::optional<FileTime> date() const {
        return version ? std::optional(version->modified) : std::nullopt;
    }

    // Reads through the reader for documents: regular files only, so a FIFO
    // or a device in place of the chat fails at once, and never more bytes
    // than the file had when it was opened. The chat is decoded here too:
    // for a long chat, that is most of the work of opening it.
    static ReadChatFile read(const QByteArray& nativePath) {
        ReadChatFile read;
        read.version = FileIdentity::ofNativePath(nativePath);
        const auto bytes = readFileBytesAt(nativePath);
        if (!bytes) {
            // A file gone is followed elsewhere; it is not one that failed.
            if (bytes.error().code != ENOENT) {
                read.failure = bytes.error().description;
            }
            return read;
        }
        // Which version was read is told by its bytes as well. Their digest
        // is taken beside the decoding, which takes longer.
        QByteArray digest;
        dispatch::concurrentPerform(2, [&](std::size_t part) {
            if (part == 0) {
                digest = FileIdentity::digestOf(*bytes);
            } else {
                read.decode(*bytes);
            }
        });
        if (read.version) {
            read.version->contentDigest = digest;
        }
        return read;
    }

private:
    // The text is not kept: a long chat is held as bytes and as a chat, not
    // a third time.
    void decode(const QByteArray& bytes) {
        // A chat record that decodes is UTF-8 text already: only other bytes
        // are decoded as text, once, to tell what they are.
        auto decoded = ChatModelCodec::decode(QByteArrayView(bytes));
        if (decoded) {
            isText = true;
            chat = std::move(*decoded);
            return;
        }
        const auto text = decodeStrictUtf8(bytes, InitialByteOrderMark::keep);
        if (text) {
            isText = true;
            const QLatin1StringView prefix = SecretContentEnvelope::prefix;
            isSecretPayload = bytes.startsWith(QByteArrayView(prefix.data(), prefix.size()));
            if (!isSecretPayload && ChatDocumentCodec::isBlankChatFile(*text)) {
                chat = ChatModel::make();
            }
        }
        if (!chat && !isSecretPayload) {
            failure = decoded.error();
        }
    }
};

ChatViewController::ChatViewController(QObject* parent)
    : ChatViewController(Environment{}, parent) {}

ChatViewController::ChatViewController(Environment environment, QObject* parent)
    : ViewController(parent)
    , environment_(std::move(environment))
    , bridge_(std::make_shared<Bridge>(this))
    , chatModel_(ChatModel::make()) {
    auto lockScreen = std::make_unique<SecretContentViewController>(
        SecretContentViewController::Environment{environment_.secretService.passwordMemory(), {}});
    lockScreen_ = lockScreen.get();
    addChild(std::move(lockScreen));
    bindChat();
}

ChatViewController::~ChatViewController() {
    handOverSaves();
    bridge_->detach();
    lockScreen_->setDelegate(nullptr);
}

// --- View ------------------------------------------------------------------------------

QWidget* ChatViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("chatView"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(8, 0, 8, 8);
    layout->setSpacing(6);

    chatTitleField_ = new ChatTitleField(root);
    layout->addWidget(chatTitleField_);

    chatTableView_ = new ChatTableView(root);
    chatTableView_->setDataSource({
        .numberOfRows = [this] { return static_cast<int>(chatModel_->messages.size()); },
        .cellForRow = [this](int row, RowChatCell* reusable) { return cellForRow(row, reusable); },
        .estimatedHeightForRow = [this](int row,
                                        int width) { return estimatedHeightForRow(row, width); },
        .rowKey = [this](int row) -> const void* {
            return row < chatModel_->messages.size() ? chatModel_->messages.at(row).get() : nullptr;
        },
    });
    layout->addWidget(chatTableView_, 1);

    //: Chat stop button
    stopButton_ = new QPushButton(tr("Stop"), root);
    stopButton_->setObjectName(QStringLiteral("stopButton"));
    connect(stopButton_, &QPushButton::clicked, this, &ChatViewController::stopAction);
    layout->addWidget(stopButton_, 0, Qt::AlignHCenter);

    chatContainerView_ = new QFrame(root);
    chatContainerView_->setObjectName(QStringLiteral("chatContainerView"));
    chatContainerView_->setFixedHeight(MinimumInputHeight);
    auto* box = new QVBoxLayout(chatContainerView_);
    box->setContentsMargins(12, 8, 12, 6);
    box->setSpacing(4);
    chatTextView_ = new ChatInputTextView(chatContainerView_);
    chatTextView_->setDelegate(this);
    box->addWidget(chatTextView_, 1);
    placeHolderLabel_ = new QLabel(chatTextView_);
    placeHolderLabel_->setObjectName(QStringLiteral("placeHolderLabel"));
    placeHolderLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    //: Chat input placeholder
    placeHolderLabel_->setText(tr("Ask anything"));
    placeHolderLabel_->move(5, 0);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    const auto makeButton = [&](const QString& name) {
        auto* button = new QToolButton(chatContainerView_);
        button->setObjectName(name);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(button);
        return button;
    };
    contextButton_ = makeButton(QStringLiteral("contextButton"));
    contextButton_->setText(QStringLiteral("+"));
    //: Chat input bar: attach a file as context
    contextButton_->setToolTip(tr("Attach Context"));
    aiVendorButton_ = makeButton(QStringLiteral("aiVendorButton"));
    aiModelButton_ = makeButton(QStringLiteral("aiModelButton"));
    QToolButton* reasoningButton = makeButton(QStringLiteral("codexReasoningButton"));
    QToolButton* speedButton = makeButton(QStringLiteral("codexSpeedButton"));
    optionMenus_ =
        new ChatOptionMenus(*this, aiVendorButton_, aiModelButton_, reasoningButton, speedButton);
    buttons->addStretch(1);
    noteAssistantChatMenuButton_ = makeButton(QStringLiteral("noteAssistantChatMenuButton"));
    box->addLayout(buttons);
    layout->addWidget(chatContainerView_);
    return root;
}

void ChatViewController::setUpAppearance() {
    chatModel_->setDelegate(bridge_);
    stopButton_->hide();
    const QFont interface = interfaceFont(Settings::interfaceFontOption(), 13.0, QFont::Normal);
    placeHolderLabel_->setFont(interface);
    chatTextView_->setTextFont(interfaceFont(Settings::interfaceFontOption(),
                                             Settings::noteBaseFontSize(), QFont::Normal));

    // The note assistant's chat menu.
    //: Note assistant chat menu
    noteAssistantChatMenuButton_->setToolTip(tr("Chats"));
    noteAssistantChatMenuButton_->setIcon(QIcon::fromTheme(QStringLiteral("document-new")));
    if (noteAssistantChatMenuButton_->icon().isNull())
        noteAssistantChatMenuButton_->setText(QStringLiteral("…"));
    noteAssistantChatMenuButton_->hide();
    connect(noteAssistantChatMenuButton_, &QToolButton::clicked, this, [this] {
        if (auto menu = makeNoteAssistantChatMenu())
            menu->exec(noteAssistantChatMenuButton_->mapToGlobal(
                QPoint(0, noteAssistantChatMenuButton_->height() + 4)));
    });
    connect(contextButton_, &QToolButton::clicked, this, &ChatViewController::contextAction);
    ViewController::setUpAppearance();
    updateChatTitleField();
    updateInputBar();
    updateInputControls();
    chatTableView_->reloadData();
    installLockScreen();
}

void ChatViewController::applyTheme() {
    const ThemeService& theme = ThemeService::shared();
    // A new style sheet polishes the view's tree again, which puts back the
    // palettes its widgets had when first polished; so the colours come after it.
    if (isViewLoaded())
        view()->setStyleSheet(
            QStringLiteral("#chatContainerView { border: 1px solid %1; border-radius: 15px; "
                           "background: %2; }")
                .arg(theme.color(ThemeColorKey::controlBorderColor).name(QColor::HexArgb),
                     theme.color(ThemeColorKey::controlColor).name(QColor::HexArgb)));
    ViewController::applyTheme();
    if (!isViewLoaded())
        return;
    QPalette placeholder = placeHolderLabel_->palette();
    placeholder.setColor(QPalette::WindowText, theme.color(ThemeColorKey::textColor).darker(150));
    placeHolderLabel_->setPalette(placeholder);
    lockScreen_->applyTheme();
}

QWidget* ChatViewController::chatTextView() const {
    return chatTextView_;
}

// --- Binding ---------------------------------------------------------------------------

bool ChatViewController::isLocked() const {
    return secretMetadata_ && secretMetadata_->isSecret && !isSecretUnlocked_;
}

void ChatViewController::bindChat() {
    chatModel_->setDelegate(bridge_);
    chatModel_->setFileModel(fileModel_);
    chatModel_->setDocumentContext(bridge_);
}

void ChatViewController::setFileModel(std::shared_ptr<FileModel> fileModel) {
    fileModel_ = std::move(fileModel);
    bindChat();
    updateChatTitleField();
}

void ChatViewController::updateChatTitleField() {
    if (!chatTitleField_)
        return;
    chatTitleField_->setFileModel(fileModel_);
    chatTitleField_->setVisible(fileModel_ && !isNoteAssistant_);
}

void ChatViewController::installChatModel(ChatPointer chat) {
    chatModel_ = std::move(chat);
    savedRecord_.reset();
    // Attached rows that a reload carried over stay the person's.
    attachedSinceWrite_ = unsavedAttachments();
    bindChat();
    reloadMessages();
}

// --- Chat files ------------------------------------------------------------------------

void ChatViewController::load(std::shared_ptr<FileModel> fileModel) {
    const auto previousPath = pathOf(fileModel_);
    const auto previousMetadata = secretMetadata_;
    cancelUnlock();
    forgetFileGone();
    setFileModel(fileModel);
    secretMetadata_.reset();
    isSecretUnlocked_ = true;
    secretPassword_.reset();
    isLoading_ = true;
    clearUnreadableFile();
    updateInputControls();
    readChat(previousPath, previousMetadata);
}

void ChatViewController::readChat(const std::optional<QString>& previousPath,
                                  const std::optional<SecretContentMetadata>& previousMetadata) {
    const std::shared_ptr<FileModel> read = fileModel_;
    readInBackground(read, [this, read, previousPath, previousMetadata](ReadChatFile chatFile) {
        // A rename meanwhile binds the same chat file under its new name; a
        // read that missed it is made again there.
        const std::shared_ptr<FileModel> file = fileModel_;
        if (!file)
            return;
        if (!chatFile.isText && file != read) {
            isLoading_ = true;
            readChat(previousPath, previousMetadata);
            return;
        }
        if (chatFile.isSecretPayload) {
            open(file, chatFile.date());
            return;
        }
        // Known to be text only now: a file that was secret before forgets
        // its remembered password.
        environment_.secretService.forgetReplacedPassword(
            previousPath, *pathOf(file), previousMetadata,
            chatFile.isText ? std::optional(SecretContentState()) : std::nullopt);
        if (chatFile.chat) {
            ChatPointer chat = openChatOf(*file);
            if (!chat) {
                chat = chatFile.chat;
                chat->setFileVersion(chatFile.version);
            }
            open(file, chat, chatFile.date(), SecretContentState());
        } else if (chatFile.failure) {
            // Nothing of another chat shows under this file's name.
            installChatModel(ChatModel::make());
            setUnreadableFile(chatFile.version, *chatFile.failure);
        }
        updateInputBar();
        updateLockScreen();
    });
}

void ChatViewController::open(std::shared_ptr<FileModel> fileModel, std::optional<FileTime> date) {
    const auto state = secretState(fileModel);
    // A file whose header cannot be read either is read as a chat, so that
    // the reader tells why and nothing is written over it.
    if (!state || !state->isSecretPayload) {
        load(std::move(fileModel));
        return;
    }
    environment_.secretService.forgetReplacedPassword(pathOf(fileModel_), *pathOf(fileModel),
                                                      secretMetadata_, state);
    cancelRead();
    cancelUnlock();
    clearUnreadableFile();
    forgetFileGone();
    setFileModel(fileModel);
    secretMetadata_ = state->metadata;
    isSecretUnlocked_ = !(secretMetadata_ && secretMetadata_->isSecret);
    secretPassword_.reset();
    installChatModel(ChatModel::make());
    recordReadVersion(date);
    // An envelope whose header does not decode is not written over either.
    if (!secretMetadata_)
        setUnreadableFile(
            seenVersion(),
            SecretContentError(SecretContentError::Code::metadataUnavailable).description());
    updateInputBar();
    clearLockScreenPassword();
    updateLockScreen();
}

void ChatViewController::open(std::shared_ptr<FileModel> fileModel, ChatPointer chat,
                              std::optional<FileTime> date) {
    const auto state = secretState(fileModel);
    open(std::move(fileModel), std::move(chat), date, state);
}

void ChatViewController::open(std::shared_ptr<FileModel> fileModel, ChatPointer chat,
                              std::optional<FileTime> date,
                              const std::optional<SecretContentState>& state) {
    environment_.secretService.forgetReplacedPassword(pathOf(fileModel_), *pathOf(fileModel),
                                                      secretMetadata_, state);
    cancelRead();
    clearUnreadableFile();
    forgetFileGone();
    setFileModel(fileModel);
    secretMetadata_ = state ? state->metadata : std::nullopt;
    if (isLocked()) {
        open(fileModel, date);
        return;
    }
    if (!secretMetadata_ || !secretMetadata_->isSecret) {
        isSecretUnlocked_ = true;
        secretPassword_.reset();
    }
    chat->searchMode = QStringLiteral("allowed");
    installChatModel(chat);
    fileModel->setChatModel(chat);
    chat->setFileUrl(fileModel->url());
    OpenChatRegistry::registerChat(fileModel->url(), chat);
    recordReadVersion(date);
    updateInputBar();
    updateLockScreen();
}

void ChatViewController::recordReadVersion(std::optional<FileTime> modifiedDate) {
    modifiedDate_ = modifiedDate;
    if (fileModel_ && !chatModel_->fileVersion()) {
        chatModel_->setFileVersion(
            FileIdentity::asRead(QFile::decodeName(fileModel_->nativePath()), modifiedDate));
    }
}

void ChatViewController::recordWrittenVersion(const std::optional<FileIdentity>& written) {
    chatModel_->setFileVersion(written      ? written
                               : fileModel_ ? FileIdentity::ofNativePath(fileModel_->nativePath())
                                            : std::nullopt);
    modifiedDate_ = seenVersion() ? std::optional(seenVersion()->modified) : std::nullopt;
}

void ChatViewController::saveChat(ChatModel& chat) {
    if (isNoteAssistant_) {
        if (noteAssistantFileURL_)
            historyStore().saveActiveChat(chat, *noteAssistantFileURL_);
        return;
    }
    // A chat file whose chat is still being read is not written, nor a
    // version of it that did not read as a chat.
    if (!fileModel_ || isLoading_ || unreadableFile_)
        return;
    const QUrl url = fileModel_->url();
    chat.setFileUrl(url);
    OpenChatRegistry::registerChat(url, chat.shared_from_this());
    // The file is being sealed or written back plain: the chat is saved once
    // it has its new form, over what that leaves (kept aside sealed, when it
    // went meanwhile).
    if (isTogglingSecretContent()) {
        heldBackSave_ = chat.shared_from_this();
        return;
    }
    // Nor is one deleted or moved away by another program: the chat is
    // followed to where it went, or kept aside.
    if (fileGone_ || posix::isNothingAt(fileModel_->nativePath())) {
        changedWhileFileGone_ = true;
        if (!fileGone_)
            reportFileWentMissing();
        else if (*fileGone_ == FileGone::gone)
            keepChatAside();
        return;
    }
    std::optional<QString> password;
    if (secretMetadata_ && secretMetadata_->isSecret) {
        if (!secretPassword_ || isLocked())
            return;
        password = secretPassword_;
    }
    const ChatPointer saved = chat.shared_from_this();
    if (ChatFileSave::queue(saved, *fileModel_, password,
                            [self = QPointer(this), saved,
                             url](const std::optional<ChatFileSave::Written>& written) {
                                if (self)
                                    self->finishSave(saved, url, written);
                            })) {
        // A reload read before this save would take the chat back, and a
        // check of the bytes on disk would tell of the file before it.
        cancelRead();
    }
}

void ChatViewController::finishSave(const ChatPointer& chat, const QUrl& url,
                                    const std::optional<ChatFileSave::Written>& written) {
    if (!written) {
        // Renamed meanwhile, where the file's queue did not follow: the chat
        // goes to its file's new place. Gone from its path since the save
        // was asked: the chat is followed there, or kept aside.
        if (fileModel_ && (fileModel_->url() != url ||
                           (!fileGone_ && posix::isNothingAt(fileModel_->nativePath()))))
            saveChat(*chat);
        return;
    }
    if (written->keptCopy) {
        if (fileGoneNotice_)
            showFileGoneNotice();
        return;
    }
    // The file holds the chat again, and all that its copy held.
    if (*keptCopy_ && chat == chatModel_)
        UnsavedSecretText::remove(*std::exchange(*keptCopy_, std::nullopt));
    if (written->version)
        modifiedDate_ = written->version->modified;
    if (chat == chatModel_) {
        savedRecord_ = written->record;
        forgetWrittenAttachments(*written->record);
    }
}

bool ChatViewController::isWritingFile() const {
    return fileModel_ && ChatFileQueue::isBusy(fileModel_->url());
}

void ChatViewController::reloadIfFileChanged() {
    if (!mayReadChangedFile())
        return;
    const auto disk = FileIdentity::ofNativePath(fileModel_->nativePath());
    if (disk != knownVersion()) {
        readChangedFile(disk);
        return;
    }
    // The same metadata need not be the same bytes: a rewrite in place within
    // one tick of a coarse clock, at one length, leaves it as it was. Where
    // the bytes last read or written are known, they tell, read off the main
    // thread.
    if (!disk || !knownVersion()->contentDigest || isLocked())
        return;
    versionCheck_.start(
        fileModel_->nativePath(), [this](const std::optional<FileIdentity>& onDisk) {
            // Gone, or changing while it was read: the next check tells.
            if (onDisk && knownVersion() &&
                onDisk->contentDigest != knownVersion()->contentDigest && mayReadChangedFile())
                readChangedFile(onDisk);
        });
}

const std::optional<FileIdentity>& ChatViewController::knownVersion() const {
    return unreadableFile_ ? unreadableFile_->version : seenVersion();
}

bool ChatViewController::mayReadChangedFile() const {
    // A chat being read, or unlocked, gets the version on disk anyway; one
    // being written, sealed or written back plain knows the version that
    // leaves.
    if (!fileModel_ || isLoading_ || isUnlocking_ || isWritingFile() || isTogglingSecretContent() ||
        fileGone_)
        return false;
    // An answer streaming in is not on disk yet: it wins, and its save keeps
    // the other version as a conflict copy.
    return !isAnswering();
}

bool ChatViewController::isAnswering() const {
    const auto& messages = chatModel_->messages;
    return !messages.isEmpty() && messages.last()->loading;
}

bool ChatViewController::takesChanges() const {
    return !isLocked() && !unreadableFile_;
}

void ChatViewController::readChangedFile(const std::optional<FileIdentity>& disk) {
    if (isLocked())
        open(fileModel_, disk ? std::optional(disk->modified) : std::nullopt);
    else
        reloadFromDisk();
}

void ChatViewController::reloadFromDisk() {
    // The file model keeps the chat it loaded first (and the registry shares
    // it), so an outside write is read here past both.
    const std::shared_ptr<FileModel> file = fileModel_;
    isReloading_ = true;
    ReloadBase base{chatModel_->messages, personChanges_};
    const ChatPointer snapshot = chatModel_->recordSnapshot();
    // Files attached but not yet sent are no part of any version of the
    // file: the read is compared with the chat without them.
    if (const QList<MessagePointer> attached = unsavedAttachments(); !attached.isEmpty()) {
        base.messages.clear();
        QList<MessagePointer> written;
        for (qsizetype index = 0; index < chatModel_->messages.size(); ++index) {
            if (attached.contains(chatModel_->messages.at(index)))
                continue;
            base.messages.append(chatModel_->messages.at(index));
            written.append(snapshot->messages.at(index));
        }
        snapshot->messages = std::move(written);
    }
    readInBackground(
        file,
        [this, file, base](ReadChatFile read) {
            if (fileModel_ == file)
                applyReload(file, std::move(read), base);
        },
        snapshot);
}

void ChatViewController::readInBackground(const std::shared_ptr<FileModel>& file,
                                          std::function<void(ReadChatFile)> apply,
                                          ChatPointer base) {
    const std::uint64_t generation = ++readGeneration_;
    dispatch::runInBackground([self = QPointer(this), generation, path = file->nativePath(),
                               base = std::move(base), apply = std::move(apply)]() mutable {
        ReadChatFile read = ReadChatFile::read(path);
        if (base && read.chat)
            read.appendedMessages = ChatModelCodec::messagesAppendedTo(*base, *read.chat);
        // A long chat's copy is freed here rather than on the main thread.
        base.reset();
        dispatch::runOnMainThread(
            [self, generation, read = std::move(read), apply = std::move(apply)]() mutable {
                if (!self || generation != self->readGeneration_)
                    return;
                self->isLoading_ = false;
                self->isReloading_ = false;
                apply(std::move(read));
            });
    });
}

void ChatViewController::cancelRead() {
    versionCheck_.cancel();
    ++readGeneration_;
    isLoading_ = false;
    isReloading_ = false;
}

void ChatViewController::applyReload(const std::shared_ptr<FileModel>& file, ReadChatFile read,
                                     const ReloadBase& base) {
    // Tools running for a stopped reply are recorded in it and save the chat
    // when they end: they keep the chat they run for.
    if (personChanges_ != base.personChanges || chatModel_->hasRunningTools()) {
        reconcileReload(read, base);
        return;
    }
    if (read.isSecretPayload) {
        open(file, read.date());
        return;
    }
    // A version that does not read as a chat (another program may be
    // writing it still) leaves the chat as it is, and is not written over.
    if (read.failure) {
        setUnreadableFile(read.version, *read.failure);
        return;
    }
    if (!read.chat)
        return;
    clearUnreadableFile();
    // The bytes last read or written, under other metadata (a touch, a sync
    // tool writing them again): the chat stays as it is, rows and all, and
    // takes the file's new version.
    if (const auto& seen = seenVersion(); read.version && read.version->contentDigest && seen &&
                                          seen->contentDigest == read.version->contentDigest) {
        chatModel_->setFileVersion(read.version);
        modifiedDate_ = read.version->modified;
        return;
    }
    const ChatPointer decoded = read.chat;
    decoded->setFileVersion(read.version);
    // Files attached but not yet sent are the person's change: they stay,
    // after what the file holds.
    decoded->messages += unsavedAttachments();
    chatModel_->stopReply(false);
    file->setChatModel(decoded);
    // The message at the top of the view stays there, mapped into the new
    // list of messages.
    const ChangedStretch change =
        ChangedStretch::betweenSequences(rowKeys(chatModel_->messages), rowKeys(decoded->messages));
    const auto reopen = [&] { open(file, decoded, read.date(), SecretContentState()); };
    if (chatTableView_)
        chatTableView_->keepingTopRow(reopen,
                                      [&](int row) { return int(change.mapLocation(row)); });
    else
        reopen();
}

void ChatViewController::reconcileReload(const ReadChatFile& read, const ReloadBase& base) {
    QList<MessagePointer>& messages = chatModel_->messages;
    const qsizetype kept = base.messages.size();
    const bool personOnlyAdded =
        messages.size() >= kept &&
        std::equal(base.messages.begin(), base.messages.end(), messages.begin());
    if (read.chat && read.appendedMessages && personOnlyAdded) {
        // Both sides only added messages: the file's come before the
        // person's, and the chat now holds everything of that version.
        messages = messages.first(kept) + read.chat->messages.sliced(kept) + messages.sliced(kept);
        chatModel_->setFileVersion(read.version);
        modifiedDate_ = read.date();
        noteRowsChangedAndScrollToEnd();
    }
    // Otherwise the chat keeps the version it last read or wrote, so that
    // its save keeps the file's as a conflict copy. An answer still streaming
    // in, or a tool still running, saves the chat when it ends.
    if (!isAnswering() && !chatModel_->hasRunningTools())
        saveChat(*chatModel_);
}

void ChatViewController::setUnreadableFile(const std::optional<FileIdentity>& version,
                                           const QString& reason) {
    unreadableFile_ = UnreadableFile{version, reason};
    delete unreadableNotice_.data();
    //: Chat pane notice when the chat file does not read as a chat; %1 is the reader's reason
    auto* shown = new PaneNoticeView(tr("This chat file cannot be read, so the chat takes no "
                                        "questions and nothing is written to the file. %1")
                                         .arg(unreadableFile_->reason));
    // It goes once the file reads again.
    shown->closeButton()->hide();
    auto* layout = static_cast<QVBoxLayout*>(view()->layout());
    layout->insertWidget(layout->indexOf(chatContainerView_), shown);
    unreadableNotice_ = shown;
    updateInputControls();
    emit commandsChanged();
}

void ChatViewController::clearUnreadableFile() {
    if (!unreadableFile_)
        return;
    unreadableFile_.reset();
    delete unreadableNotice_.data();
    updateInputControls();
    emit commandsChanged();
}

void ChatViewController::stopStreaming() {
    chatModel_->stopStreaming(false);
}

// --- The note assistant ----------------------------------------------------------------

NoteAssistantHistoryStore& ChatViewController::historyStore() const {
    return environment_.historyStore ? *environment_.historyStore
                                     : *NoteAssistantHistoryStore::shared();
}

QString ChatViewController::currentContextBlock() const {
    return environment_.currentContextBlock
               ? environment_.currentContextBlock()
               : NoteAssistantToolService::shared().currentContextBlock();
}

void ChatViewController::setUpNoteAssistant() {
    isNoteAssistant_ = true;
    secretMetadata_.reset();
    isSecretUnlocked_ = true;
    secretPassword_.reset();
    setFileModel(nullptr);
    auto chat = ChatModel::make();
    chat->noteAssistantEnabled = true;
    chat->searchMode = QStringLiteral("allowed");
    installChatModel(chat);
    view();
    //: Chat input
    placeHolderLabel_->setText(tr("Ask the note assistant"));
    noteAssistantChatMenuButton_->show();
    updateInputBar();
    lockScreen_->view()->hide();
    updateInputControls();
}

void ChatViewController::switchNoteAssistant(const std::optional<QUrl>& url) {
    if (!isNoteAssistant_ || standardizedPath(noteAssistantFileURL_) == standardizedPath(url))
        return;
    stopNoteAssistantActivity();
    if (noteAssistantFileURL_)
        historyStore().saveActiveChat(*chatModel_, *noteAssistantFileURL_);
    noteAssistantFileURL_ = url;
    installNoteAssistantChat(url ? historyStore().loadActiveChat(*url) : ChatModel::make());
}

void ChatViewController::stopNoteAssistantActivity() {
    if (!isNoteAssistant_)
        return;
    chatModel_->stopStreaming(false);
    if (!chatModel_->messages.isEmpty() && chatModel_->messages.last()->loading) {
        chatModel_->messages.last()->loading = false;
        chatModel_->messages.last()->completed = true;
    }
}

void ChatViewController::installNoteAssistantChat(ChatPointer chat) {
    chat->noteAssistantEnabled = true;
    if (!chat->searchMode)
        chat->searchMode = QStringLiteral("allowed");
    installChatModel(chat);
    if (isViewLoaded()) {
        chatTextView_->setString(QString());
        placeHolderLabel_->setVisible(true);
    }
    updateInputBar();
    updateInputControls();
}

void ChatViewController::newNoteAssistantChat() {
    if (!isNoteAssistant_ || !noteAssistantFileURL_)
        return;
    stopNoteAssistantActivity();
    historyStore().saveActiveChat(*chatModel_, *noteAssistantFileURL_);
    auto chat = historyStore().startNewChat(*noteAssistantFileURL_);
    chat->vendor = chatModel_->vendor;
    chat->model = chatModel_->model;
    chat->searchMode = chatModel_->searchMode;
    chat->codexReasoningEffort = chatModel_->codexReasoningEffort;
    chat->codexServiceTier = chatModel_->codexServiceTier;
    historyStore().saveActiveChat(*chat, *noteAssistantFileURL_);
    installNoteAssistantChat(chat);
}

void ChatViewController::openNoteAssistantHistory(const QString& name) {
    if (!isNoteAssistant_ || !noteAssistantFileURL_)
        return;
    stopNoteAssistantActivity();
    historyStore().saveActiveChat(*chatModel_, *noteAssistantFileURL_);
    if (auto chat = historyStore().openChat(name, *noteAssistantFileURL_))
        installNoteAssistantChat(chat);
}

std::unique_ptr<QMenu> ChatViewController::makeNoteAssistantChatMenu() {
    if (!isNoteAssistant_ || !noteAssistantFileURL_)
        return nullptr;
    auto menu = std::make_unique<QMenu>(view());
    //: Note assistant chat menu
    menu->addAction(tr("New Chat"), this, &ChatViewController::newNoteAssistantChat);
    menu->addSeparator();
    const auto entries = historyStore().entries(*noteAssistantFileURL_);
    for (const NoteAssistantHistoryEntry& entry : entries) {
        QAction* item = menu->addAction(entry.title);
        item->setCheckable(true);
        item->setChecked(entry.isActive);
        connect(item, &QAction::triggered, this,
                [this, id = entry.id] { openNoteAssistantHistory(id); });
    }
    if (entries.isEmpty()) {
        //: Note assistant chat menu
        menu->addAction(tr("No History"))->setEnabled(false);
    }
    return menu;
}

} // namespace quillmar
