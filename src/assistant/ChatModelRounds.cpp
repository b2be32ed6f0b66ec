// What the send paths of ChatModel share between rounds: running a tool and
// showing it, starting the next round, ending the reply, and ending a round
// that the person stopped while its tools ran.

#include "assistant/ChatModel.h"
#include "assistant/LLMService.h"
#include "assistant/ReplyStatus.h"
#include "llm/client/CancellableRequest.h"
#include "llm/client/LLMClient.h"
#include "platform/core/Dispatch.h"
#include "storage/KeychainStore.h"

#include <QCoreApplication>

namespace quillmar {

void ChatModel::runTool(const QString& name, const QString& argumentsText,
                        std::function<void(const QJsonObject&)> done) {
    const auto run = std::make_shared<std::shared_ptr<CancellableRequest>>();
    *run = service().callTool(
        name, argumentsText, noteAssistantEnabled,
        [self = shared_from_this(), run, done = std::move(done)](const QJsonObject& result) {
            self->runningTools_.removeOne(*run);
            done(result);
        });
    runningTools_.append(*run);
}

void ChatModel::showCallingTool(const ToolRound& round, const QString& name) {
    round.reply->status = ReplyStatus::callingTool(name);
    dispatch::runOnMainThread([self = shared_from_this(), id = round.id, reply = round.reply] {
        self->reloadReplyRow(reply);
        // A stopped round's tools leave the marks to the reply now streaming.
        if (self->isActiveStream(id)) {
            self->updateLoadingMarks(true);
        }
    });
}

void ChatModel::sendNextRound(const ToolRound& round, SendPath send) {
    if (!isActiveStream(round.id)) {
        endStoppedRound(round);
        return;
    }
    const auto vendorModel = Global::resolvedVendor(vendorSelection());
    vendorModel->loadKeychainValues(LLMService::vendorKeychain());
    const auto configuration = service().clientConfiguration(*vendorModel);
    if (!configuration) {
        //: AI chat error
        const QString fallback = QCoreApplication::translate(
            "ChatModel", "Could not create LLM stream for the next tool response.");
        finishStream(round.id, configuration.error().isEmpty() ? fallback : configuration.error(),
                     false);
        return;
    }
    (this->*send)(std::make_shared<LLMClient>(*configuration));
}

void ChatModel::endStoppedRound(const ToolRound& round) {
    // The status "Calling tool: ..." would stay for good: the reply shows
    // what the round left, as a finished tool round shows its calls. An
    // answer that was itself the call is shown as that call.
    QStringList shown;
    if (!round.answer.isEmpty() && !looksLikeToolCall(round.answer)) {
        shown.append(round.answer);
    }
    for (const MCPMessagePointer& call : round.ran) {
        shown += LLMService::toolCallBlocks(call->name, call->arguments, call->content);
    }
    round.reply->content = shown.join(QStringLiteral("\n\n"));
    round.reply->status.reset();
    saveChat();
    reloadReplyRow(round.reply);
}

void ChatModel::reloadReplyRow(const MessagePointer& reply) {
    if (const auto view = delegate()) {
        view->reloadMessageRow(reply);
    }
}

void ChatModel::endReply(const QUuid& id, const std::optional<QString>& error, bool capReached) {
    if (!isActiveStream(id)) {
        return;
    }
    if (error) {
        finishStream(id, error, false);
        return;
    }
    if (capReached) {
        if (!messages.isEmpty()) {
            messages.last()->retries = 0;
        }
        //: AI chat error
        finishStream(id, QCoreApplication::translate("ChatModel", "Too many function calls"),
                     false);
        return;
    }
    finishStream(id, std::nullopt, false);
}

} // namespace quillmar
