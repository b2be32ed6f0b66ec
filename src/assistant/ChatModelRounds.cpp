// What the HTTP send paths of ChatModel share between rounds: counting the
// rounds of a reply, showing a running tool, starting the next round and
// ending the reply.

#include "assistant/ChatModel.h"
#include "assistant/LLMService.h"
#include "llm/client/LLMClient.h"
#include "platform/core/Dispatch.h"
#include "storage/KeychainStore.h"

#include <QCoreApplication>

namespace quillmar {

void ChatModel::showCallingTool(const QUuid& id, const QString& name) {
    if (!isActiveStream(id)) {
        return;
    }
    if (!messages.isEmpty()) {
        //: AI chat status
        messages.last()->content =
            QCoreApplication::translate("ChatModel", "Calling tool: %1...").arg(name);
    }
    dispatch::runOnMainThread([self = shared_from_this()] {
        if (const auto view = self->delegate()) {
            view->reloadLastMessageRow(true);
        }
        self->updateLoadingMarks(true);
    });
}

void ChatModel::sendNextRound(const QUuid& id, SendPath send) {
    toolRun_.reset();
    if (!isActiveStream(id)) {
        // The person stopped the reply while its tools ran: each call of the
        // round has run and is recorded in the reply, which the chat keeps;
        // no further round is asked for.
        saveChat();
        if (const auto view = delegate()) {
            view->reloadLastMessageRow(true);
        }
        return;
    }
    const auto vendorModel = Global::resolvedVendor(vendorSelection());
    vendorModel->loadKeychainValues(LLMService::vendorKeychain());
    const auto configuration = service().clientConfiguration(*vendorModel);
    if (!configuration) {
        //: AI chat error
        const QString fallback = QCoreApplication::translate(
            "ChatModel", "Could not create LLM stream for the next tool response.");
        finishStream(id, configuration.error().isEmpty() ? fallback : configuration.error(), false);
        return;
    }
    (this->*send)(std::make_shared<LLMClient>(*configuration));
}

void ChatModel::endReply(const QUuid& id, const std::optional<QString>& error, bool capReached,
                         const QString& answer) {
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
    // The reply showed "Preparing tool call..." while it looked like a tool
    // call; one that did not parse keeps what the model wrote.
    if (noteAssistantEnabled && !messages.isEmpty() && looksLikeToolCall(answer)) {
        messages.last()->content = answer;
    }
    finishStream(id, std::nullopt, false);
}

} // namespace quillmar
