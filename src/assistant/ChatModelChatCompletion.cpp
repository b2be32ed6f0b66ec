// The chat-completion send path of ChatModel: one streamed request per round,
// native function calls and text tool calls run between rounds, until the
// model answers without a tool, an error occurs or the round cap is reached.

#include "assistant/AssistantFunctionTools.h"
#include "assistant/ChatModel.h"
#include "assistant/LLMService.h"
#include "assistant/ReplyStatus.h"
#include "assistant/StreamTextAccumulator.h"
#include "assistant/tools/NoteAssistantToolCall.h"
#include "assistant/tools/NoteAssistantToolPrompt.h"
#include "llm/chat/ToolCallAccumulator.h"
#include "llm/client/CancellableRequest.h"
#include "llm/client/LLMClient.h"
#include "llm/wire/Wire.h"
#include "platform/core/Dispatch.h"
#include "storage/KeychainStore.h"

#include <QJsonDocument>
#include <algorithm>
#include <iterator>

namespace quillmar {

namespace {

using Role = ChatCompletionMessageParam::Role;
using FunctionDefinition = ChatCompletionToolParam::FunctionDefinition;

// The function tools of a request, without parameters where the input schema
// is not an object.
std::vector<ChatCompletionToolParam> functionTools(const LLMService& service, bool noteAssistant) {
    std::vector<ChatCompletionToolParam> tools;
    for (const auto& tool : assistantFunctionTools(service, noteAssistant)) {
        std::optional<AnyJSONSchema> parameters;
        if (tool.parameters) {
            if (auto schema = wire::decode<AnyJSONSchema>(*tool.parameters)) {
                parameters = std::move(*schema);
            }
        }
        tools.push_back(
            {FunctionDefinition{tool.name, tool.description, std::move(parameters), std::nullopt}});
    }
    return tools;
}

// The tool records a new round replays: the reply's tool history, else its
// streamed calls that already ran.
QList<MCPMessagePointer> roundRecords(const QList<MessagePointer>& messages) {
    if (messages.isEmpty()) {
        return {};
    }
    const MessageModel& last = *messages.last();
    // A filled history wins outright; the two sources are not merged, which would replay a call
    // twice if it stood in both.
    if (last.toolHistory && !last.toolHistory->isEmpty()) {
        return *last.toolHistory;
    }
    QList<MCPMessagePointer> called;
    for (const auto& [index, record] : last.tools) {
        // A call that has not run has no result yet, and the caller sends a result message for
        // every record returned here.
        if (record->called) {
            called.append(record);
        }
    }
    return called;
}

} // namespace

// Sends one round: it gathers the request's parts on the main thread, opens the reply, then leaves
// the joining and sending to the background opener. The tool steps lead back here through
// sendNextRound, so the records of finished calls are picked up again from the last message.
void ChatModel::sendChatCompletion(const std::shared_ptr<LLMClient>& client) {
    const QString modelID = Global::resolvedModel(vendorSelection());
    const bool deepSeek = usesDeepSeekReasoning();
    const bool noteAssistant = noteAssistantEnabled;

    ChatQuery query{.model = modelID};
    // With no tools, both the list and the tool choice stay unset, so the request does not offer a
    // choice among nothing.
    if (auto tools = functionTools(service(), noteAssistant); !tools.empty()) {
        query.tools = std::move(tools);
        query.toolChoice = ChatCompletionFunctionCallOptionParam::automatic();
    }
    // Pushed first, so that the system message stands ahead of the conversation appended later.
    if (noteAssistant) {
        query.messages.push_back(
            *ChatCompletionMessageParam::make(Role::system, noteAssistantPromptIntroduction()));
    }
    // The conversation goes into the request off the main thread, after it
    // the pairs of the round's tool calls.
    QList<MessagePointer> conversation = sentMessages();
    std::vector<ChatCompletionMessageParam> toolPairs;
    QStringList toolNames;
    // Each record gives two messages, the call and then its result under the same id: records A
    // and B give call A, result A, call B, result B. The result is matched to its call by that id.
    for (const MCPMessagePointer& record : roundRecords(messages)) {
        toolPairs.push_back(LLMService::toolCallParam(*record, deepSeek));
        toolPairs.push_back(*ChatCompletionMessageParam::make(
            Role::tool, record->content, std::nullopt, std::nullopt, std::nullopt, record->id));
        toolNames.append(record->name);
    }

    beginReply(QStringLiteral("text"), toolNames);
    // New accumulators for every round, shared by its callbacks: the answer is appended chunk by
    // chunk and read once more when the stream completes.
    const auto answer = std::make_shared<StreamTextAccumulator>();
    const auto reasoning = std::make_shared<StreamTextAccumulator>();
    // Read and changed on the main thread only, like the reply's records.
    const auto toolCalls = std::make_shared<ToolCallAccumulator>();
    const QUuid id = beginStream();
    const auto self = shared_from_this();
    auto onResult = [self, id, answer, reasoning,
                     toolCalls](ClientResult<ChatStreamResult> result) {
        // A cancelled request reports nothing to the user, so it is dropped before the hop to the
        // main thread; streamCompletion does the same.
        if (!result && result.error().isCancelled()) {
            return;
        }
        dispatch::runOnMainThread(
            [self, id, answer, reasoning, toolCalls, result = std::move(result)] {
                if (!result) {
                    self->finishStream(id, result.error().localizedDescription(), true);
                    return;
                }
                self->handleChatChunk(id, *result, reasoning, answer, toolCalls);
            });
    };
    // Gives the steps for this path: how pending native calls are run and how the next round is
    // sent. No showWrittenCall is given, so runTextToolCall skips that step here.
    auto completion =
        streamCompletion(id, answer, {&ChatModel::runNativeCalls, &ChatModel::sendChatCompletion});
    currentChatSession_ = BackgroundOpenedRequest::open(
        [client, query = std::move(query), conversation = std::move(conversation),
         toolPairs = std::move(toolPairs), deepSeek, noteAssistant, onResult = std::move(onResult),
         completion = std::move(completion)]() mutable {
            // The final order is system message, conversation, tool pairs, so the model reads the
            // results last.
            std::ranges::move(LLMService::conversationParams(conversation, deepSeek, noteAssistant),
                              std::back_inserter(query.messages));
            std::ranges::move(toolPairs, std::back_inserter(query.messages));
            return client->chatsStream(query, std::move(onResult), std::move(completion));
        });
}

// Binds the stream id and the steps into the client's completion callback, which lets
// completeStream go on without knowing which send method began the stream.
std::function<void(std::optional<ClientError>)>
ChatModel::streamCompletion(const QUuid& id, const std::shared_ptr<StreamTextAccumulator>& answer,
                            ToolSteps steps) {
    return [self = shared_from_this(), id, answer, steps](std::optional<ClientError> error) {
        if (error && error->isCancelled()) {
            return;
        }
        std::optional<QString> description;
        if (error) {
            description = error->localizedDescription();
        }
        // Takes the same hop as the chunks; a completion handled directly could overtake chunks
        // still waiting and read an unfinished answer.
        dispatch::runOnMainThread([self, id, answer, steps, description] {
            self->completeStream(id, answer, description, steps);
        });
    };
}

// Applies one chunk to the open reply: reasoning and answer text grow in their accumulators, and
// tool call pieces are gathered into records that completeStream later runs.
void ChatModel::handleChatChunk(const QUuid& id, const ChatStreamResult& chunk,
                                const std::shared_ptr<StreamTextAccumulator>& reasoning,
                                const std::shared_ptr<StreamTextAccumulator>& answer,
                                const std::shared_ptr<ToolCallAccumulator>& toolCalls) {
    if (!isActiveStream(id)) {
        return;
    }
    const MessagePointer reply = messages.isEmpty() ? nullptr : messages.last();
    if (reply) {
        reply->loading = true;
    }
    // Streams may carry chunks without choices, for example with usage figures only; front() on an
    // empty list would be undefined.
    if (chunk.choices.empty()) {
        return;
    }
    const auto& delta = chunk.choices.front().delta;
    if (const auto reasoningText = delta.reasoning(); reasoningText && reply) {
        reply->reasoningContent = reasoning->append(*reasoningText);
    }
    // The accumulator joins the pieces, whichever of id and name a vendor
    // repeats or leaves out, and tells apart whole calls sent under one index;
    // each record mirrors its call as collected, under the call's key.
    for (const auto& piece : delta.toolCalls.value_or(
             std::vector<ChatStreamResult::Choice::ChoiceDelta::ChoiceDeltaToolCall>{})) {
        const ToolCallAccumulator::Key key = toolCalls->add(piece);
        const auto call = toolCalls->toolCall(key);
        MCPMessagePointer record;
        if (reply) {
            const auto found = reply->tools.find(key);
            // The accumulator is new in each round, so a key can match a call that ran in an
            // earlier one. Such a record is left untouched and a new one takes its place in the
            // map.
            if (found != reply->tools.end() && !found->second->called) {
                record = found->second;
            }
        }
        if (!record) {
            record = std::make_shared<MCPMessageModel>();
        }
        // Worked out before the name is assigned below, so it is true once per stored record.
        // Names collected as "", "search", "search" give false, true, false, and the status is set
        // on the second piece only.
        const bool named = record->name.isEmpty() && !call->function.name.isEmpty();
        record->id = call->id;
        record->name = call->function.name;
        // Replaced rather than appended, as the accumulator already returns the joined text:
        // pieces {"a" and :1} leave {"a":1}.
        record->arguments = call->function.arguments;
        if (named) {
            // Shown at once: a block posted for later could land after the
            // stream's end and overwrite the finished reply.
            if (reply) {
                reply->status = ReplyStatus::goingToCallFunction(record->name);
            }
            if (const auto view = delegate()) {
                view->reloadLastMessageRow(false);
            }
            updateLoadingMarks(false);
        }
        if (reply) {
            reply->tools[key] = record;
        }
    }
    if (delta.content) {
        showAnswerText(answer->append(*delta.content));
    }
}

// Decides what follows a finished stream: end the reply, run native calls, or run a call written
// in the text. Native calls come first, and when there are some the text is not searched for a
// call.
void ChatModel::completeStream(const QUuid& id,
                               const std::shared_ptr<StreamTextAccumulator>& answer,
                               const std::optional<QString>& error, ToolSteps steps) {
    if (!isActiveStream(id)) {
        return;
    }
    // Counted before the calls are collected, so at the cap the calls of this stream are not run.
    const bool capReached = countRound();
    const QString answerText = answer->snapshot().trimmed();
    if (capReached || messages.isEmpty()) {
        endReply(id, error, capReached);
        return;
    }
    ToolRound round{id, messages.last(), answerText};
    for (const auto& [index, record] : round.reply->tools) {
        // The map can still hold calls run in earlier rounds; skipping them keeps a tool from
        // running twice.
        if (!record->called) {
            // A vendor that sends no ids still needs its call and the
            // call's result paired in the next round.
            if (record->id.isEmpty()) {
                record->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            }
            round.pending.append(record);
        }
    }
    if (!round.pending.isEmpty()) {
        (this->*steps.runCalls)(std::move(round));
        return;
    }
    if (!error && noteAssistantEnabled) {
        if (const auto call = parseNoteAssistantToolCall(answerText)) {
            runTextToolCall(std::move(round), call->name, LLMService::jsonText(call->arguments),
                            steps);
            return;
        }
    }
    endReply(id, error, false);
}

// Raises the count and reports whether the cap had been reached before. With maxToolRounds at 3,
// the first three streams see 0, 1 and 2 and may go on; the fourth sees 3 and ends the reply.
bool ChatModel::countRound() {
    if (messages.isEmpty()) {
        return false;
    }
    MessageModel& reply = *messages.last();
    const int before = reply.retries.value_or(0);
    reply.retries = before + 1;
    return before >= maxToolRounds;
}

// Runs the pending calls one after another: each pass takes the first, and runPendingCall comes
// back here with the rest. For A and B that means A, then B, then an empty list that sends the
// next round.
void ChatModel::runNativeCalls(ToolRound round) {
    if (round.pending.isEmpty()) {
        sendNextRound(round, &ChatModel::sendChatCompletion);
        return;
    }
    const MCPMessagePointer record = round.pending.takeFirst();
    // Stored on every record of the round, because the next request rebuilds the call message from
    // the record alone.
    record->assistantContent = round.answer;
    record->reasoningContent = round.reply->reasoningContent;
    runPendingCall(std::move(round), record, &ChatModel::runNativeCalls);
}

void ChatModel::runPendingCall(ToolRound round, const MCPMessagePointer& record, RunCalls next) {
    showCallingTool(round, record->name);
    runTool(record->name, record->arguments,
            [self = shared_from_this(), round = std::move(round), record,
             next](const QJsonObject& result) mutable {
                record->content = LLMService::jsonText(result);
                // Set once the content is in place, as this flag makes roundRecords replay the
                // record and completeStream pass over it.
                record->called = true;
                round.keep(record);
                (self.get()->*next)(std::move(round));
            });
}

// Gives a call written in the text the same form as a native one, already marked as run. The
// reasoning stays unset, and callers that have some add it.
MCPMessagePointer ChatModel::textToolRecord(const QString& name, const QString& argumentsText,
                                            const QJsonObject& result, const QString& answer) {
    auto record = std::make_shared<MCPMessageModel>();
    // A call in text brings no id, so one is made to pair the call with its result.
    record->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    record->name = name;
    record->arguments = argumentsText;
    record->content = LLMService::jsonText(result);
    record->called = true;
    record->assistantContent = answer;
    return record;
}

void ChatModel::runTextToolCall(ToolRound round, const QString& name, const QString& argumentsText,
                                ToolSteps steps) {
    showCallingTool(round, name);
    runTool(name, argumentsText,
            [self = shared_from_this(), round = std::move(round), name, argumentsText,
             steps](const QJsonObject& result) mutable {
                auto record = textToolRecord(name, argumentsText, result, round.answer);
                record->reasoningContent = round.reply->reasoningContent;
                round.keep(record);
                // Runs after the record is kept, and only for a path that supplies this step and a
                // stream that is still active.
                if (steps.showWrittenCall && self->isActiveStream(round.id)) {
                    steps.showWrittenCall(*round.reply, record);
                }
                self->sendNextRound(round, steps.send);
            });
}

} // namespace quillmar
