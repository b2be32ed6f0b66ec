#include "assistant/ChatModel.h"

#include "assistant/ChatFileSave.h"
#include "assistant/ChatModelCodec.h"
#include "assistant/LLMService.h"
#include "assistant/ReplyStatus.h"
#include "assistant/tools/NoteAssistantToolCall.h"
#include "llm/client/CancellableRequest.h"
#include "platform/core/Dispatch.h"
#include "storage/FileModel.h"
#include "storage/OpenChatRegistry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QThread>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace quillmar {

namespace {

// The DeepSeek API's host; a vendor pointing there uses DeepSeek reasoning.
const QString deepSeekHost = QStringLiteral("api.deepseek.com");

bool onMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

// A copy of message that shares nothing the chat may still change. The calls
// of the round streaming in are left out (they are neither stored nor sent);
// those that ran may still take their results, so they are copied.
MessagePointer detachedCopy(const MessageModel& message) {
    auto copy = std::make_shared<MessageModel>(message);
    copy->tools.clear();
    if (copy->toolHistory) {
        for (MCPMessagePointer& call : *copy->toolHistory) {
            call = std::make_shared<MCPMessageModel>(*call);
        }
    }
    return copy;
}

// The chats that have started a reply stream, held weakly, so that the
// application's end can stop those still replying wherever they are shown,
// or not. Main thread.
std::vector<std::weak_ptr<ChatModel>>& streamedChats() {
    static std::vector<std::weak_ptr<ChatModel>> chats;
    return chats;
}

} // namespace

std::shared_ptr<ChatModel> ChatModel::make() {
    return std::make_shared<ChatModel>();
}

ChatModel::ChatModel()
    : createdAt(QLocale().toString(QTime::currentTime(), QStringLiteral("h:mm:ss a"))) {}

ChatModel::~ChatModel() = default;

nlohmann::json ChatModel::record() const {
    return ChatModelCodec::encode(*this);
}

std::shared_ptr<ChatModel> ChatModel::recordSnapshot() const {
    auto snapshot = make();
    snapshot->createdAt = createdAt;
    snapshot->vendor = vendor;
    snapshot->model = model;
    snapshot->searchMode = searchMode;
    snapshot->codexReasoningEffort = codexReasoningEffort;
    snapshot->codexServiceTier = codexServiceTier;
    snapshot->messages.reserve(messages.size());
    for (const MessagePointer& message : messages) {
        snapshot->messages.append(detachedCopy(*message));
    }
    snapshot->setFileUrl(fileUrl());
    snapshot->setFileVersion(fileVersion());
    return snapshot;
}

QList<MessagePointer> ChatModel::sentMessages(ReplyInProgress reply) const {
    QList<MessagePointer> sent;
    for (const MessagePointer& message : messages) {
        if (message->loading && reply == ReplyInProgress::leftOut) {
            continue;
        }
        sent.append(detachedCopy(*message));
    }
    return sent;
}

void ChatModel::relocateBoundFiles(const QUrl&, const QUrl&) {
    if (fileUrl()) {
        updateFileURL(*fileUrl());
    }
}

void ChatModel::setFileModel(const std::shared_ptr<FileModel>& fileModel) {
    fileModel_ = fileModel;
    if (fileModel) {
        setFileUrl(fileModel->url());
    }
}

void ChatModel::setDocumentContext(const std::shared_ptr<ChatModelDocumentContext>& context) {
    documentContext_ = context;
    if (context) {
        const auto file = context->fileModel();
        setFileUrl(file ? file->url() : QUrl::fromLocalFile(QString()));
    }
}

void ChatModel::keepDocumentContextWhileReplying(
    std::shared_ptr<ChatModelDocumentContext> context) {
    if (!isReplying()) {
        return;
    }
    setDocumentContext(context);
    keptDocumentContext_ = std::move(context);
}

std::shared_ptr<FileModel> ChatModel::saveTargetFileModel() {
    if (const auto file = fileModel_.lock()) {
        setFileUrl(file->url());
        return file;
    }
    if (fileUrl()) {
        return FileModel::create(*fileUrl());
    }
    return nullptr;
}

void ChatModel::updateFileURL(const QUrl& url) {
    setFileUrl(url);
    if (const auto file = fileModel_.lock()) {
        file->setUrl(url);
    }
    if (const auto context = documentContext_.lock()) {
        if (const auto file = context->fileModel()) {
            file->setUrl(url);
        }
    }
}

LLMService& ChatModel::service() const {
    return service_ ? *service_ : *LLMService::shared();
}

QUuid ChatModel::beginStream() {
    if (currentChatSession_) {
        currentChatSession_->cancel();
    }
    // A tool still running belongs to a reply the person stopped; it runs on
    // and is recorded there.
    activeStreamID_ = QUuid::createUuid();
    auto& streamed = streamedChats();
    std::erase_if(streamed, [this](const std::weak_ptr<ChatModel>& chat) {
        return chat.expired() || chat.lock().get() == this;
    });
    streamed.push_back(weak_from_this());
    return *activeStreamID_;
}

bool ChatModel::isActiveStream(const QUuid& id) const {
    return activeStreamID_ && *activeStreamID_ == id;
}

bool ChatModel::usesDeepSeekReasoning() const {
    const auto vendorModel = Global::resolvedVendor(vendorSelection());
    if (vendorModel->id == u"deepseek_ai" || vendorModel->host.toLower().contains(deepSeekHost)) {
        return true;
    }
    const QString modelID = Global::resolvedModel(vendorSelection()).toLower();
    return modelID.contains(u"deepseek-flash") || modelID.contains(u"deepseek-v4") ||
           modelID.contains(u"deepseek-reasoner");
}

void ChatModel::beginReply(const std::optional<QString>& kind, const QStringList& toolNames) {
    if (!toolNames.isEmpty()) {
        // The earlier round's words went with its tool calls; this round's
        // words take their place.
        if (!messages.isEmpty()) {
            messages.last()->content.clear();
            messages.last()->status = ReplyStatus::processingTools(toolNames);
        }
    } else {
        messages.append(
            MessageModel::make(QStringLiteral("system"), QString(), kind, QString(), false));
        messages.last()->status = ReplyStatus::thinking();
    }
    if (!messages.isEmpty()) {
        messages.last()->loading = true;
        messages.last()->error = false;
    }
    if (const auto view = delegate()) {
        view->noteRowsChangedAndScrollToEnd();
        view->reloadLastMessageRow(false);
    }
    updateLoadingMarks(false);
}

void ChatModel::finishStream(const QUuid& id, const std::optional<QString>& errorText,
                             bool cancelSession) {
    if (!isActiveStream(id)) {
        return;
    }
    if (!messages.isEmpty()) {
        MessageModel& reply = *messages.last();
        if (errorText && !errorText->isEmpty()) {
            reply.error = true;
            reply.content = *errorText;
        }
        reply.loading = false;
        reply.completed = true;
        reply.status.reset();
    }
    if (cancelSession && currentChatSession_) {
        currentChatSession_->cancel();
    }
    currentChatSession_.reset();
    activeStreamID_.reset();
    saveChat();
    if (const auto view = delegate()) {
        view->reloadLastMessageRow(true);
    }
    updateLoadingMarks(true);
    titleUntitledChatIfNeeded();
}

void ChatModel::saveChat() {
    if (const auto context = documentContext()) {
        context->saveChat(*this);
    } else if (const auto file = saveTargetFileModel()) {
        // In line with the saves the pane that showed the chat left queued.
        ChatFileSave::queue(shared_from_this(), *file, std::nullopt);
    }
    // The reply's last save is asked for: a password the handed-over context
    // holds goes with it.
    if (!isReplying()) {
        keptDocumentContext_.reset();
    }
}

std::shared_ptr<FileModel> ChatModel::chatFileModel() const {
    if (const auto context = documentContext(); context && !context->isNoteAssistant()) {
        if (auto file = context->fileModel()) {
            return file;
        }
    }
    if (auto file = fileModel()) {
        return file;
    }
    return fileUrl() ? FileModel::create(*fileUrl()) : nullptr;
}

void ChatModel::updateLoadingMarks(bool finished) {
    const auto context = documentContext();
    if (const auto file = context ? context->fileModel() : nullptr) {
        file->setLoading(!finished);
    }
    const auto own = fileModel();
    if (own) {
        own->setLoading(!finished);
    }
    // Marks are kept by path, so a model made for the file URL ends the
    // mark that the left pane's model set.
    if (!context && !own && fileUrl() && fileUrl()->isLocalFile()) {
        FileModel::create(*fileUrl())->setLoading(!finished);
    }
}

void ChatModel::titleUntitledChatIfNeeded() {
    if (const auto file = chatFileModel(); file && file->isUntitledChat()) {
        service().setName(*this, file);
    }
}

void ChatModel::stopStreaming(bool save) {
    if (!onMainThread()) {
        dispatch::runOnMainThread([self = shared_from_this(), save] { self->stopStreaming(save); });
        return;
    }
    for (const auto& run : std::exchange(runningTools_, {})) {
        run->cancel();
    }
    // The stopped tools' results are dropped: no reply waits for them now.
    for (const MessagePointer& message : messages) {
        if (message->status && message->status->isToolRunning()) {
            message->status.reset();
            reloadReplyRow(message);
        }
    }
    stopReply(save);
    keptDocumentContext_.reset();
}

void ChatModel::stopEveryReply() {
    for (const std::weak_ptr<ChatModel>& streamed : std::exchange(streamedChats(), {})) {
        if (const ChatPointer chat = streamed.lock(); chat && chat->isReplying()) {
            chat->stopStreaming(true);
        }
    }
}

void ChatModel::stopReply(bool save) {
    // The stream is given up before anything else: blocks of it that are
    // already queued on the main thread (chunks, a failure, the completion)
    // then find it inactive and change nothing.
    activeStreamID_.reset();
    if (const auto session = std::exchange(currentChatSession_, nullptr)) {
        session->cancel();
    }
    if (messages.isEmpty() || !messages.last()->loading) {
        return;
    }
    MessageModel& reply = *messages.last();
    reply.loading = false;
    reply.completed = true;
    // It keeps the words that came, none when none did. A running tool's
    // status stays until the tool's result takes its place.
    if (reply.status && !reply.status->isToolRunning()) {
        reply.status.reset();
    }
    if (save) {
        saveChat();
    }
    if (const auto view = delegate()) {
        view->reloadLastMessageRow(true);
    }
    updateLoadingMarks(true);
}

void ChatModel::removeLastMessages(qsizetype count) {
    if (count <= 0 || count > messages.size()) {
        return;
    }
    if (isReplying()) {
        stopStreaming(false);
    }
    messages.remove(messages.size() - count, count);
}

void ChatModel::closeOpenChats(const QUrl& url) {
    QList<ChatPointer> closed;
    for (const auto& chat : OpenChatRegistry::closeOpenChats(url)) {
        if (auto model = std::dynamic_pointer_cast<ChatModel>(chat)) {
            closed.append(std::move(model));
        }
    }
    const auto detach = [closed] {
        for (const ChatPointer& chat : closed) {
            chat->stopStreaming(false);
            chat->setDelegate(nullptr);
            chat->setFileModel(nullptr);
            chat->setDocumentContext(nullptr);
            chat->setFileUrl(std::nullopt);
        }
    };
    if (onMainThread()) {
        detach();
    } else {
        dispatch::runOnMainThread(detach);
    }
}

bool ChatModel::looksLikeToolCall(const QString& text) {
    return !text.isEmpty() &&
           (text.contains(toolCallOpeningTag) || toolCallOpeningTag.startsWith(text));
}

void ChatModel::showAnswerText(const QString& wholeText) {
    if (!messages.isEmpty()) {
        MessageModel& reply = *messages.last();
        reply.error = false;
        reply.content = wholeText.trimmed();
        if (noteAssistantEnabled && looksLikeToolCall(reply.content)) {
            reply.status = ReplyStatus::preparingToolCall();
        } else if (!reply.content.isEmpty()) {
            reply.status.reset();
        }
    }
    if (const auto view = delegate()) {
        view->reloadLastMessageRow(false);
    }
    updateLoadingMarks(false);
}

} // namespace quillmar
