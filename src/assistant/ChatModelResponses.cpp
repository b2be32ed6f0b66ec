// The Responses send path of ChatModel: the whole conversation in one
// streamed request per round, with web search, URL citations, reasoning items
// and function calls; function results go back in the next round.

#include "assistant/AssistantFunctionTools.h"
#include "assistant/ChatModel.h"
#include "assistant/LLMService.h"
#include "assistant/ReplyStatus.h"
#include "assistant/StreamTextAccumulator.h"
#include "assistant/tools/NoteAssistantToolCall.h"
#include "assistant/tools/NoteAssistantToolPrompt.h"
#include "llm/client/CancellableRequest.h"
#include "llm/client/LLMClient.h"
#include "llm/wire/Wire.h"
#include "platform/core/Dispatch.h"
#include "storage/Logger.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <iterator>

namespace quillmar {

namespace {

namespace schemas = Components::Schemas;
using responses::EasyInputMessage;
using responses::InputItem;
using responses::ResponseStreamEvent;

// A failed encoding gives an empty object instead of an error, just as bytes that hold no JSON
// object do.
QJsonObject jsonObject(const std::expected<QByteArray, wire::EncodingError>& bytes) {
    return bytes ? QJsonDocument::fromJson(*bytes).object() : QJsonObject();
}

// Goes through JSON text because the wire decoder takes bytes. An object that does not fit T gives
// nullopt, and the callers then leave that item out of the request.
template <class T> std::optional<T> decoded(const QJsonObject& object) {
    auto value = wire::decode<T>(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return value ? std::optional(std::move(*value)) : std::nullopt;
}

// The match is exact, case included: "User" gives nullopt, and appendConversation() then drops the
// message.
std::optional<EasyInputMessage::RolePayload> inputRole(const QString& role) {
    using Role = EasyInputMessage::RolePayload;
    for (const auto& [text, value] :
         {std::pair{u"user", Role::user}, std::pair{u"assistant", Role::assistant},
          std::pair{u"system", Role::system}, std::pair{u"developer", Role::developer}}) {
        if (role == text) {
            return value;
        }
    }
    return std::nullopt;
}

InputItem inputMessage(EasyInputMessage::RolePayload role, const QString& text) {
    return {EasyInputMessage{role, {text}, QStringLiteral("message")}};
}

// The conversation as input messages. A role this system never writes (a
// hand-edited file) is left out, as is a reply with no words. A message that
// follows one of its role (a question whose answer was stopped before its
// first word, or a question after the files attached to it) is joined to
// it, since some vendors refuse two of one role one after another.
void appendConversation(const QList<MessagePointer>& conversation, std::vector<InputItem>& input) {
    // Starts empty even when input already holds the system instructions, so a system message at
    // the head of the conversation is not joined to them. It is set only after a push in this
    // loop, which is what makes the std::get on input.back() below valid.
    std::optional<EasyInputMessage::RolePayload> lastRole;
    for (const MessagePointer& message : conversation) {
        const auto role = inputRole(message->role);
        // Emptiness drops only messages of other roles; a user message with empty content still
        // goes on, and what is sent for it is the result of sentText().
        if (!role || (message->role != u"user" && message->content.isEmpty())) {
            continue;
        }
        const QString text = LLMService::sentText(*message);
        // Skipped messages do not touch lastRole. A question sent as "A", an empty reply and a
        // question sent as "B" therefore become one user message, "A", a blank line, "B".
        if (role == lastRole) {
            auto& earlier = std::get<EasyInputMessage>(input.back().value);
            std::get<QString>(earlier.content.value) += QStringLiteral("\n\n") + text;
        } else {
            input.push_back(inputMessage(*role, text));
            lastRole = role;
        }
    }
}

QString localized(const char* text) {
    return QCoreApplication::translate("ChatModel", text);
}

// A call written in the answer text ends its round's part of the reply: the
// call joins the reply's streamed calls, and the reply, no longer loading,
// shows it with its result, which the next request sends as its text.
void showWrittenCall(MessageModel& reply, const MCPMessagePointer& record) {
    // Takes the key after the highest one, so no streamed call is overwritten: with keys 1 and 2
    // the written call gets 3, and with no calls it gets 0.
    const qint64 next = reply.tools.empty() ? 0 : reply.tools.rbegin()->first + 1;
    reply.tools[next] = record;
    reply.content = LLMService::toolCallBlocks(record->name, record->arguments, record->content)
                        .join(QStringLiteral("\n\n"));
    reply.status.reset();
    reply.loading = false;
    reply.completed = true;
}

} // namespace

// Sends one round. It collects the instructions, the conversation, the tools and the finished
// calls of the last message, opens a new reply and stream, and lets handleResponsesEvent() fill
// that reply. The completion is given runFunctionCalls() for the calls that came in, and that
// method names this one as the next round, so the two alternate while a conversation uses tools.
// The chat must be owned by a shared_ptr, because shared_from_this() is used to keep it alive
// during the stream.
void ChatModel::sendResponses(const std::shared_ptr<LLMClient>& client) {
    responses::CreateModelResponseQuery query;
    query.model = Global::resolvedModel(vendorSelection());
    query.stream = true;

    std::optional<InputItem> instructions;
    if (noteAssistantEnabled) {
        instructions =
            inputMessage(EasyInputMessage::RolePayload::system, noteAssistantPromptIntroduction());
    }
    // The conversation goes into the request off the main thread, after it
    // the items of the round's function calls.
    QList<MessagePointer> conversation = sentMessages();

    std::vector<responses::Tool> tools;
    // An unset search mode compares unequal here, so web search is offered only when the chat
    // explicitly holds "allowed".
    if (searchMode == u"allowed") {
        tools.push_back({schemas::WebSearchPreviewTool{}});
    }
    for (const auto& tool : assistantFunctionTools(service(), noteAssistantEnabled)) {
        if (!tool.parameters) {
            continue;
        }
        // A tool whose schema does not decode is left out without a message, and the request goes
        // on with the others.
        if (auto schema = wire::decode<AnyJSONSchema>(*tool.parameters)) {
            tools.push_back({responses::FunctionTool{QStringLiteral("function"), tool.name,
                                                     tool.description, std::move(*schema), false}});
        }
    }
    // Has to be tested before tools is moved into the query, as the vector's content is gone
    // afterwards. A request without tools carries no tool choice.
    if (!tools.empty()) {
        query.toolChoice =
            schemas::ResponseProperties::ToolChoicePayload{schemas::ToolChoiceOptions::_auto};
    }
    query.tools = std::move(tools);

    // The reply's tool records: those of its history that carry a function
    // call, else its streamed calls that already ran (text tool calls).
    QList<MCPMessagePointer> records;
    if (!messages.isEmpty()) {
        const MessageModel& last = *messages.last();
        for (const MCPMessagePointer& record :
             last.toolHistory.value_or(QList<MCPMessagePointer>{})) {
            if (record->item) {
                records.append(record);
            }
        }
        if (records.isEmpty()) {
            for (const auto& [index, record] : last.tools) {
                if (record->called) {
                    records.append(record);
                }
            }
        }
    }
    // Each call right after the reasoning that led to it (each reasoning item
    // once), then all results, in the same order.
    std::vector<InputItem> toolItems;
    QSet<QString> sentReasoning;
    QList<std::pair<QString, QString>> outputs;
    QStringList toolNames;
    for (const MCPMessagePointer& record : records) {
        // Comes before the check for an item, so that calls written in the answer text, which have
        // none, still pass their names to beginReply() although they add no input items.
        toolNames.append(record->name);
        if (!record->item) {
            continue;
        }
        // A call that does not decode is skipped together with its result. Call and result are
        // added in the same pass, so no result is sent for a call that is absent from the input.
        const auto call = decoded<schemas::FunctionToolCall>(*record->item);
        if (!call) {
            continue;
        }
        for (const auto& value : record->reasoningItems.value_or(QJsonArray())) {
            const QJsonObject object = value.toObject();
            const QString reasoningID = object.value(QStringLiteral("id")).toString();
            const auto reasoning = decoded<schemas::ReasoningItem>(object);
            // If calls A and B both carry reasoning item r1, the input reads r1, A, B, result of
            // A, result of B. Without the set of sent ids, r1 would appear again before B.
            if (!reasoning || sentReasoning.contains(reasoningID)) {
                continue;
            }
            sentReasoning.insert(reasoningID);
            toolItems.push_back({schemas::Item{*reasoning}});
        }
        toolItems.push_back({schemas::Item{*call}});
        outputs.append({call->callId, record->content});
    }
    for (const auto& [callID, output] : outputs) {
        schemas::FunctionCallOutputItemParam result;
        result.callId = callID;
        result.output = output;
        toolItems.push_back({schemas::Item{result}});
    }

    beginReply(QStringLiteral("tool"), toolNames);
    const auto answer = std::make_shared<StreamTextAccumulator>();
    // Reasoning items that have arrived and wait for the function call they led to. The event
    // closures share the list, and it is touched only on the main thread.
    const auto pendingReasoning = std::make_shared<QList<QJsonObject>>();
    const QUuid id = beginStream();
    const auto self = shared_from_this();
    auto onEvent = [self, id, answer, pendingReasoning](ClientResult<ResponseStreamEvent> event) {
        // Cancelling is no failure of the service, so it ends here and puts no error text into the
        // reply.
        if (!event && event.error().isCancelled()) {
            return;
        }
        // The handler changes the messages and calls the view, which is allowed on the main thread
        // only. The closure owns the event, so it may run after this callback has returned.
        dispatch::runOnMainThread([self, id, answer, pendingReasoning, event = std::move(event)] {
            if (!event) {
                //: AI chat error
                self->finishStream(id,
                                   QCoreApplication::translate(
                                       "ChatModel", "Could not decode the LLM response: %1")
                                       .arg(event.error().localizedDescription()),
                                   true);
                return;
            }
            self->handleResponsesEvent(id, *event, answer, pendingReasoning);
        });
    };
    auto completion = streamCompletion(
        id, answer, {&ChatModel::runFunctionCalls, &ChatModel::sendResponses, &showWrittenCall});
    // The closure moves out of what it captured, so it can run only once. The input order is fixed
    // here: instructions, conversation, then the calls with their results.
    currentChatSession_ = BackgroundOpenedRequest::open(
        [client, query = std::move(query), instructions = std::move(instructions),
         conversation = std::move(conversation), toolItems = std::move(toolItems),
         onEvent = std::move(onEvent), completion = std::move(completion)]() mutable {
            std::vector<InputItem> input;
            if (instructions) {
                input.push_back(std::move(*instructions));
            }
            appendConversation(conversation, input);
            std::ranges::move(toolItems, std::back_inserter(input));
            query.input = {std::move(input)};
            return client->responses().createResponseStreaming(query, std::move(onEvent),
                                                               std::move(completion));
        });
}

void ChatModel::handleResponsesEvent(const QUuid& id, const ResponseStreamEvent& event,
                                     const std::shared_ptr<StreamTextAccumulator>& answer,
                                     const std::shared_ptr<QList<QJsonObject>>& pendingReasoning) {
    // An event may have been queued for the main thread before its stream was stopped. Without
    // this check it would write into whatever message is last by then.
    if (!isActiveStream(id)) {
        return;
    }
    const MessagePointer reply = messages.isEmpty() ? nullptr : messages.last();
    if (reply) {
        reply->loading = true;
    }
    const auto refreshRow = [this] {
        if (const auto view = delegate()) {
            // Passes false because nothing has been written to the chat file here, so the view
            // keeps the modification date it knows.
            view->reloadLastMessageRow(false);
        }
        updateLoadingMarks(false);
    };
    using Case = ResponseStreamEvent::Case;
    switch (event.kind()) {
    case Case::failed: {
        // The enumerator serves as the index into the variant, here and in the other cases, so
        // Case must follow the order of the variant's alternatives.
        const auto& response = std::get<int(Case::failed)>(event.value).response;
        //: AI chat error
        finishStream(id,
                     response.error
                         ? response.error->message
                         : localized(QT_TRANSLATE_NOOP(
                               "ChatModel", "The LLM service failed to create a response.")),
                     true);
        return;
    }
    case Case::incomplete:
        //: AI chat error
        finishStream(id,
                     localized(QT_TRANSLATE_NOOP(
                         "ChatModel", "The LLM service returned an incomplete response.")),
                     true);
        return;
    case Case::outputItem: {
        const auto& itemEvent = std::get<int(Case::outputItem)>(event.value);
        // Only the event for a finished item is used; a call is recorded once, with its complete
        // arguments.
        const auto* done = std::get_if<responses::ResponseOutputItemDoneEvent>(&itemEvent.value);
        if (!done) {
            return;
        }
        if (const auto* call = std::get_if<schemas::FunctionToolCall>(&done->item.value)) {
            if (!reply) {
                return;
            }
            auto record = std::make_shared<MCPMessageModel>();
            record->id = call->callId;
            record->name = call->name;
            record->arguments = call->arguments;
            record->item = jsonObject(wire::encode(*call));
            // The waiting reasoning goes to the first call after it and is then cleared. For the
            // output r1, A, B, call A carries r1 and call B carries none.
            if (!pendingReasoning->isEmpty()) {
                QJsonArray reasoning;
                for (const QJsonObject& item : std::as_const(*pendingReasoning)) {
                    reasoning.append(item);
                }
                record->reasoningItems = reasoning;
                pendingReasoning->clear();
            }
            // Keyed by the place in the output, so walking the map gives the calls in the order of
            // the response even if they finish in another one.
            reply->tools[done->outputIndex] = record;
        } else if (const auto* reasoning = std::get_if<schemas::ReasoningItem>(&done->item.value)) {
            pendingReasoning->append(jsonObject(wire::encode(*reasoning)));
        }
        return;
    }
    case Case::outputText: {
        const auto& textEvent = std::get<int(Case::outputText)>(event.value);
        if (const auto* delta = std::get_if<schemas::ResponseTextDeltaEvent>(&textEvent.value)) {
            showAnswerText(answer->append(delta->delta));
        } else if (const auto* added =
                       std::get_if<schemas::ResponseTextAnnotationDeltaEvent>(&textEvent.value)) {
            const auto* citation = std::get_if<schemas::UrlCitationBody>(&added->annotation.value);
            if (!citation) {
                Logger::console(
                    QStringLiteral("Not handled citition: response.output_text.annotation.added"));
            } else if (reply) {
                // Citations are kept: a reply that had none yet gets its list here.
                if (!reply->annotations) {
                    reply->annotations = QList<AnnotationModel>{};
                }
                // The event's name is stored as the annotation type, and the codec writes it to
                // the record as it stands.
                reply->annotations->append({QStringLiteral("response.output_text.annotation.added"),
                                            citation->url, citation->title, citation->startIndex,
                                            citation->endIndex});
            }
        }
        return;
    }
    case Case::error: {
        const auto& failure = std::get<int(Case::error)>(event.value);
        QString text;
        // The nested error's message comes first, then the event's own, and the general text only
        // when both are absent.
        if (failure.error && failure.error->message) {
            text = *failure.error->message;
        } else if (failure.message) {
            text = *failure.message;
        } else {
            //: AI chat error
            text = localized(QT_TRANSLATE_NOOP("ChatModel", "The LLM service returned an error."));
        }
        finishStream(id, answer->append(text).trimmed(), true);
        return;
    }
    case Case::webSearchCall: {
        const auto& search = std::get<int(Case::webSearchCall)>(event.value);
        // Told apart by position among the variant's alternatives: 0 changes nothing, 1 shows the
        // search as running, and any later one shows it as completed. Reordering those
        // alternatives would change the status shown.
        if (search.value.index() == 0) {
            return;
        }
        if (reply) {
            reply->status = search.value.index() == 1 ? ReplyStatus::searchingTheInternet()
                                                      : ReplyStatus::searchingCompleted();
        }
        refreshRow();
        return;
    }
    default:
        return;
    }
}

// Takes one call per pass and hands itself to runPendingCall() as the step to go on with, so calls
// run one after another. With A, a record without an item, and B pending, the passes take A, drop
// the second record and take B, then find the list empty and send the next round.
void ChatModel::runFunctionCalls(ToolRound round) {
    // A record without its function call stays pending; the next round is
    // still sent, so such a record keeps the reply going until the cap.
    while (!round.pending.isEmpty() && !round.pending.first()->item) {
        round.pending.removeFirst();
    }
    if (round.pending.isEmpty()) {
        sendNextRound(round, &ChatModel::sendResponses);
        return;
    }
    // Taken out as a pointer of its own, so the record outlives both its removal from the list and
    // the move of round below.
    const MCPMessagePointer record = round.pending.takeFirst();
    const QJsonObject& item = *record->item;
    // Id, name and arguments are read again from the stored item, so what runs matches the call
    // that goes back to the service.
    record->id = item.value(QStringLiteral("call_id")).toString();
    record->name = item.value(QStringLiteral("name")).toString();
    record->arguments = item.value(QStringLiteral("arguments")).toString();
    // Has to be read before round is moved away. It keeps the words that came with the call, and
    // the codec stores them with the record.
    record->assistantContent = round.answer;
    runPendingCall(std::move(round), record, &ChatModel::runFunctionCalls);
}

} // namespace quillmar
