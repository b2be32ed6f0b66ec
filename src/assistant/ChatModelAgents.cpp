// The agent send paths of ChatModel: the Codex command-line agent and Agent
// Client Protocol agents. Neither keeps a conversation: every turn and every
// tool round starts a new session whose prompt holds the whole chat.

#include "agents/ACPAgentService.h"
#include "agents/CodexCLIModelOptions.h"
#include "agents/CodexCLISession.h"
#include "assistant/ChatModel.h"
#include "assistant/LLMService.h"
#include "assistant/ReplyStatus.h"
#include "assistant/StreamTextAccumulator.h"
#include "assistant/tools/NoteAssistantToolCall.h"
#include "llm/client/CancellableRequest.h"

#include <QCoreApplication>

namespace quillmar {

namespace {

// Runs one agent turn at a time and turns its outcome into a finished reply, an error or a further
// turn. The two send methods choose the model settings and hand beginAgentTurn a function that
// starts a session; the session's callbacks feed a text accumulator of that session and carry the
// stream id. When the session ends, completeAgentTurn looks for a tool call written in the text,
// runs it, keeps its record and calls the same send method again. The id decides whether a late
// callback may still touch the chat, and the reply's retry count limits the tool rounds.
QStringList recordedToolNames(const QList<MessagePointer>& messages) {
    QStringList names;
    if (!messages.isEmpty()) {
        for (const auto& record :
             messages.last()->toolHistory.value_or(QList<MCPMessagePointer>{})) {
            names.append(record->name);
        }
    }
    return names;
}

} // namespace

// Decides what the user sees once no tool call is to be run. A readable answer outweighs a session
// error: error "x" with text "Hello" gives no error, while error "x" with empty text gives "x".
std::optional<QString> ChatModel::codexFinalError(const std::optional<QString>& error,
                                                  const QString& text, bool noteAssistant) {
    // The opening tag counts only with the note assistant on; otherwise it is ordinary answer
    // text. Without an error, a tag found here belongs to a call that could not be parsed, since a
    // parsed one never reaches this method.
    const bool envelope = noteAssistant && text.contains(toolCallOpeningTag);
    if (error) {
        return text.isEmpty() || envelope ? error : std::nullopt;
    }
    if (text.isEmpty()) {
        //: AI chat error
        return QCoreApplication::translate("ChatModel", "Codex CLI returned an empty response.");
    }
    if (envelope) {
        //: AI chat error
        return QCoreApplication::translate("ChatModel", "Codex CLI returned an error.");
    }
    return std::nullopt;
}

// Unlike the Codex rule, non-empty text wins over the error here, even when it holds a tool call
// tag.
std::optional<QString> ChatModel::acpFinalError(const std::optional<QString>& error,
                                                const QString& text) {
    if (!text.isEmpty()) {
        return std::nullopt;
    }
    //: AI chat error
    return error
               ? *error
               : QCoreApplication::translate("ChatModel", "The agent returned an empty response.");
}

void ChatModel::beginAgentTurn(QStringList instructions, AgentStart start) {
    // The prompt holds the whole chat with its attached files read in: the
    // background pool builds it from the messages as they are now, before
    // the reply opens, and the session starts on the main thread.
    QList<MessagePointer> conversation = sentMessages(ReplyInProgress::included);
    // The names are read from the last message before beginReply runs, because they are its
    // argument.
    beginReply(QStringLiteral("text"), recordedToolNames(messages));
    // The id is taken after the reply is open and travels through both lambdas to the session's
    // callbacks, which compare it with the active stream.
    const QUuid id = beginStream();
    currentChatSession_ = BackgroundOpenedRequest::openOnMainThread(
        [id, instructions = std::move(instructions), conversation = std::move(conversation),
         noteAssistant = noteAssistantEnabled,
         start = std::move(start)]() -> BackgroundOpenedRequest::Opener {
            // The prompt is built in this capture, so the work happens when the outer lambda runs;
            // the inner one only passes the finished text to start.
            return [id, start,
                    prompt = LLMService::agentPrompt(instructions, conversation, noteAssistant)] {
                return start(id, prompt);
            };
        });
}

// Takes the whole text so far, not the newest piece, and drops it if another stream has taken over
// or this one has ended.
void ChatModel::showAgentText(const QUuid& id, const QString& whole) {
    if (!isActiveStream(id)) {
        return;
    }
    if (!messages.isEmpty()) {
        messages.last()->loading = true;
    }
    showAnswerText(whole);
}

void ChatModel::sendWithCodexCLI() {
    // Model, effort and tier are resolved again on each call, so a tool round started by
    // completeAgentTurn uses the settings as they are by then.
    const QString modelID =
        CodexCLIModelOptions::mappedModelID(Global::resolvedModel(vendorSelection()));
    const auto options = CodexCLIModelOptions::builtInOptions(modelID);
    const auto effort = options.resolvedReasoningEffort(codexReasoningEffort);
    std::optional<QString> tier;
    // Only a tier that the chosen model offers is passed on; a stored choice it does not list
    // leaves the tier unset.
    for (const auto& option : options.serviceTiers) {
        if (codexServiceTier == option.id) {
            tier = option.id;
        }
    }
    beginAgentTurn(
        service().agentInstructions(noteAssistantEnabled, LLMService::AgentKind::codex),
        [self = shared_from_this(), modelID, effort, tier](const QUuid& id, const QString& prompt) {
            // Created inside the start function, so text from an earlier round cannot mix with
            // this session's answer.
            const auto text = std::make_shared<StreamTextAccumulator>();
            auto session = std::make_shared<CodexCLISession>(
                modelID, effort, tier, prompt,
                [self, id, text](const QString& delta) {
                    self->showAgentText(id, text->append(delta));
                },
                [text] { text->reset(); },
                [self, id, text](const std::optional<AgentError>& error) {
                    // Trimming makes an answer of blanks and line breaks count as empty, which
                    // codexFinalError then reports.
                    self->completeAgentTurn(
                        id, text->snapshot().trimmed(),
                        error ? std::optional(error->localizedDescription) : std::nullopt, true);
                },
                self->service().codex());
            session->start();
            return session;
        });
}

void ChatModel::sendWithACPAgent() {
    const auto vendorModel = Global::resolvedVendor(vendorSelection());
    const QString modelID = Global::resolvedModel(vendorSelection());
    beginAgentTurn(
        service().agentInstructions(noteAssistantEnabled, LLMService::AgentKind::acp),
        [self = shared_from_this(), vendorModel, modelID](const QUuid& id, const QString& prompt) {
            const auto text = std::make_shared<StreamTextAccumulator>();
            return self->service().acp().startSession(
                *vendorModel, modelID, prompt,
                // The agent service calls back on the main thread, in order; a
                // further hop could let the last delta land after the completion.
                [self, id, text](const QString& title) {
                    // The tool title is shown only until visible text has arrived; after that the
                    // status would compete with the answer.
                    if (!self->isActiveStream(id) || !text->snapshot().trimmed().isEmpty() ||
                        self->messages.isEmpty()) {
                        return;
                    }
                    self->messages.last()->status = ReplyStatus::agentCallingTool(title);
                    self->messages.last()->loading = true;
                    if (const auto view = self->delegate()) {
                        view->reloadLastMessageRow(false);
                    }
                    self->updateLoadingMarks(false);
                },
                [self, id, text](const QString& delta) {
                    // Tested before the append, so text for an inactive stream is not even
                    // collected.
                    if (self->isActiveStream(id)) {
                        self->showAgentText(id, text->append(delta));
                    }
                },
                [self, id, text](const std::optional<AgentError>& error) {
                    self->completeAgentTurn(
                        id, text->snapshot().trimmed(),
                        error ? std::optional(error->localizedDescription) : std::nullopt, false);
                });
        });
}

void ChatModel::completeAgentTurn(const QUuid& id, const QString& text,
                                  const std::optional<QString>& error, bool codex) {
    if (!isActiveStream(id)) {
        return;
    }
    // An error rules out parsing, so a call in the text of a failed session is not run.
    const auto call = !error && noteAssistantEnabled && !messages.isEmpty()
                          ? parseNoteAssistantToolCall(text)
                          : std::nullopt;
    if (!call) {
        const auto failure =
            codex ? codexFinalError(error, text, noteAssistantEnabled) : acpFinalError(error, text);
        finishStream(id, failure, false);
        return;
    }
    MessageModel& reply = *messages.last();
    // Equal to a count of at least maxToolRounds. With a limit of 3, calls run at counts 0, 1 and
    // 2, and a fourth call ends the reply with the error.
    if (reply.retries.value_or(0) > maxToolRounds - 1) {
        reply.retries = 0;
        //: AI chat error
        finishStream(id, QCoreApplication::translate("ChatModel", "Too many function calls"),
                     false);
        return;
    }
    // Only a turn that is about to run a tool is counted here, while countRound on the
    // chat-completion path counts streams that end without a call too.
    reply.retries = reply.retries.value_or(0) + 1;
    reply.status = ReplyStatus::callingTool(call->name);
    if (const auto view = delegate()) {
        view->reloadLastMessageRow(false);
    }
    updateLoadingMarks(false);
    const QString argumentsText = LLMService::jsonText(call->arguments);
    // The round holds the reply itself, so the result reaches the right message even if the chat's
    // last message has changed by the time the tool returns.
    runTool(call->name, argumentsText,
            [self = shared_from_this(), round = ToolRound{id, messages.last(), text},
             name = call->name, argumentsText, codex](const QJsonObject& result) mutable {
                // Kept before the next send, which builds its prompt from the messages, and before
                // the test for a stopped stream, so the result of a tool that did run is not lost.
                round.keep(textToolRecord(name, argumentsText, result, round.answer));
                if (!self->isActiveStream(round.id)) {
                    self->endStoppedRound(round);
                } else if (codex) {
                    self->sendWithCodexCLI();
                } else {
                    self->sendWithACPAgent();
                }
            });
}

} // namespace quillmar
