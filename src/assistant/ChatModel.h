#pragma once

#include "assistant/ChatModelDelegate.h"
#include "assistant/MessageModel.h"
#include "storage/ChatDocument.h"
#include "storage/Global.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

class CancellableRequest;
class ClientError;
class FileModel;
class LLMClient;
class LLMService;
class StreamTextAccumulator;
class ToolCallAccumulator;
struct ChatStreamResult;
namespace responses {
struct ResponseStreamEvent;
}

// One chat: its stored record (messages, vendor, model, Codex options) and its
// run-time state: the view and document it is shown in, the file it is saved
// to, and the reply being streamed. Shared by reference between the chat view,
// the send paths and the open-chats registry.
//
// Everything here runs on the main thread. Every reply stream has a generation
// id (activeStreamID()); a callback carrying another id changes nothing.
class ChatModel : public ChatDocument, public std::enable_shared_from_this<ChatModel> {
public:
    // A new empty chat created now; its createdAt is the local time "h:mm:ss a".
    static std::shared_ptr<ChatModel> make();
    ChatModel();
    ~ChatModel() override;

    // ---- The stored record.
    QString createdAt;
    QString vendor;
    QString model;
    // Every chat holds "allowed"; the Responses path reads it.
    std::optional<QString> searchMode = QStringLiteral("allowed");
    std::optional<QString> codexReasoningEffort;
    std::optional<QString> codexServiceTier;
    // The note assistant's chat: assistant instructions, file tools and text
    // tool calls are used. Not stored.
    bool noteAssistantEnabled = false;
    QList<MessagePointer> messages;

    nlohmann::json record() const override;
    // A chat holding a copy of the stored record, its file URL and version,
    // that shares nothing the chat goes on changing: what a save encodes off
    // the main thread. Its texts are shared until either side changes them,
    // so it is made in a moment even for a long chat.
    std::shared_ptr<ChatModel> recordSnapshot() const;
    // Copies of the messages that a request sends, sharing nothing the chat
    // goes on changing, for a request built off the main thread: those not
    // loading, or all of them for an agent, whose transcript also tells of
    // the calls of the reply in progress. A request sends no words for a
    // reply without any.
    enum class ReplyInProgress { leftOut, included };
    QList<MessagePointer> sentMessages(ReplyInProgress reply = ReplyInProgress::leftOut) const;
    void relocateBoundFiles(const QUrl& from, const QUrl& to) override;

    ChatVendorSelection vendorSelection() const { return {vendor, model}; }

    // ---- Bindings, all held weakly.
    std::shared_ptr<FileModel> fileModel() const { return fileModel_.lock(); }
    // A file model's URL becomes the chat's file URL.
    void setFileModel(const std::shared_ptr<FileModel>& fileModel);
    std::shared_ptr<ChatModelDocumentContext> documentContext() const {
        return documentContext_.lock();
    }
    // A context's file model's URL (or an empty file URL) becomes the chat's
    // file URL; clearing the context leaves the URL.
    void setDocumentContext(const std::shared_ptr<ChatModelDocumentContext>& context);
    // Makes context the chat's document context and keeps it while the
    // chat's reply runs (its stream, or a tool of it): the pane that showed
    // the chat has gone, and the reply's saves go where context sends them.
    // Let go once a save is asked for after the reply ended, or the chat
    // stops streaming. Does nothing when no reply runs.
    void keepDocumentContextWhileReplying(std::shared_ptr<ChatModelDocumentContext> context);
    std::shared_ptr<ChatModelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ChatModelDelegate>& delegate) { delegate_ = delegate; }

    // The file model to write to without a document context: the live one, or
    // a new one for the file URL; none without either.
    std::shared_ptr<FileModel> saveTargetFileModel();
    // Points the chat, its file model and the context's file model at url.
    void updateFileURL(const QUrl& url);
    // The model of the chat file the chat lives in now: the one of the pane
    // that shows it (not the note assistant's), else the chat's own, else a
    // new one for its file URL, since the pane may have been left and its
    // models gone while the chat goes on; none without a file URL.
    std::shared_ptr<FileModel> chatFileModel() const;

    // The service used for clients, tools and titles; the shared one unless set.
    LLMService& service() const;
    void setService(std::shared_ptr<LLMService> service) { service_ = std::move(service); }

    // ---- The reply lifecycle.
    const std::shared_ptr<CancellableRequest>& currentChatSession() const {
        return currentChatSession_;
    }
    // The request in flight: a stream, an agent session, or the model menu's
    // listing while it runs, so that the stop button, a newer stream or
    // closing the chat cancels it.
    void setCurrentChatSession(std::shared_ptr<CancellableRequest> session) {
        currentChatSession_ = std::move(session);
    }
    const std::optional<QUuid>& activeStreamID() const { return activeStreamID_; }
    // Cancels the request in flight and starts a new stream generation.
    QUuid beginStream();
    bool isActiveStream(const QUuid& id) const;
    // A reply streams in, or a tool of one runs.
    bool isReplying() const { return activeStreamID_ || !runningTools_.isEmpty(); }
    // Whether earlier reasoning text must go back to the vendor (DeepSeek).
    bool usesDeepSeekReasoning() const;
    // Opens a reply ("Thinking...") or, with tool names, a further tool round
    // of the last reply ("Processing data of tools ...").
    void beginReply(const std::optional<QString>& kind, const QStringList& toolNames);
    // Ends the reply of stream id: a non-empty error text replaces its content
    // and marks it as an error; then it is completed, saved and titled. Does
    // nothing for a stream that is no longer active.
    void finishStream(const QUuid& id, const std::optional<QString>& errorText, bool cancelSession);
    // Marks the chat's file as loading, or not, for its sidebar row: through
    // the pane's and the chat's own file models, or by the chat's file URL
    // when the pane that showed it was left and neither model is alive.
    void updateLoadingMarks(bool finished);
    // Asks for a title when the chat's file (chatFileModel()) still has an
    // untitled chat's name.
    void titleUntitledChatIfNeeded();
    // What the stop button does, on the main thread: the reply stops at once.
    // Its stream is given up before its request is cancelled, so nothing of
    // it changes a message afterwards, not even blocks already queued on the
    // main thread; a loading reply is marked completed (and the chat saved
    // when asked), with no words when none had come (the row says it was
    // stopped). Writes no error and asks for no title. A tool that is
    // already running is not stopped, since it may have changed files, nor
    // is it by a question sent afterwards: it and the remaining calls of its
    // round run on and are recorded in the stopped reply, which shows
    // "Calling tool: ..." meanwhile and then the round's answer text with
    // each call and its result, and is saved again; no further round is
    // asked for.
    void stopReply(bool save);
    // Stops the reply as stopReply() does and also stops every running tool,
    // whose result is then dropped: for closing or switching the chat and
    // deleting its rows. Called off the main thread, the whole stop happens
    // at the main thread's next turn.
    void stopStreaming(bool save);
    // Stops every reply still running in the process as stopStreaming(true)
    // does: each is kept as far as it came, marked completed and saved where
    // its chat's saves go (its pane, the handover of a pane that was left,
    // the note's assistant history). For the quit, a termination and the end
    // of the desktop session, after which no reply would end and save
    // itself; the caller waits for the chat files' saves.
    static void stopEveryReply();
    // Tools still run for a reply, one the person stopped included: their
    // results are yet to be recorded in it, and the chat saved with them.
    bool hasRunningTools() const { return !runningTools_.isEmpty(); }

    // Removes the last count messages, for deleting a row and resending from
    // one. A reply still streaming is stopped first (without a save), so that
    // no late callback writes into what becomes the last message.
    void removeLastMessages(qsizetype count);

    // Closes the chats open at url or below it (a chat file, or a folder and
    // everything in it): each leaves the open-chats registry, stops streaming
    // without saving, and loses its delegate, file model, document context
    // and file URL; it lives on while others hold it. Callable from any
    // thread; the chats are stopped and detached on the main thread, at once
    // when called there.
    static void closeOpenChats(const QUrl& url);

    // True for a non-empty text that holds the tool-call start tag or is the
    // beginning of it (a tag still arriving).
    static bool looksLikeToolCall(const QString& text);

    // ---- Send paths, called on the main thread with the user's message (if
    // any) already appended.
    // Streamed chat completions with native and text tool calls, round after
    // round up to the cap.
    void sendChatCompletion(const std::shared_ptr<LLMClient>& client);
    // The Responses API with web search, citations, reasoning items and
    // function calls, round after round up to the cap.
    void sendResponses(const std::shared_ptr<LLMClient>& client);
    // The Codex command-line agent; a new session every turn and tool round.
    void sendWithCodexCLI();
    // An Agent Client Protocol agent (vendor ids beginning with "acp_").
    void sendWithACPAgent();

    // How an agent turn ends once its text and error are known: none to
    // finish with the text, else the error text to show.
    static std::optional<QString> codexFinalError(const std::optional<QString>& error,
                                                  const QString& text, bool noteAssistant);
    static std::optional<QString> acpFinalError(const std::optional<QString>& error,
                                                const QString& text);

    // The number of completed streams of one reply after which the next
    // completion ends it with "Too many function calls".
    static constexpr int maxToolRounds = 21;

private:
    void saveChat();
    // Shows streamed answer text in the reply, as every send path does.
    void showAnswerText(const QString& wholeText);
    void handleChatChunk(const QUuid& id, const ChatStreamResult& chunk,
                         const std::shared_ptr<StreamTextAccumulator>& reasoning,
                         const std::shared_ptr<StreamTextAccumulator>& answer,
                         const std::shared_ptr<ToolCallAccumulator>& toolCalls);
    // The tool calls of a stream's round, carried from call to call. The
    // reply is the one the stream answered into: after the stop button a
    // newer question gets a reply of its own while the round runs on.
    struct ToolRound {
        QUuid id;
        MessagePointer reply;
        // The stream's answer text, trimmed.
        QString answer;
        // The calls still to run, and those that ran, in order.
        QList<MCPMessagePointer> pending;
        QList<MCPMessagePointer> ran;

        // Keeps a call that has run in the reply's history.
        void keep(const MCPMessagePointer& call) {
            reply->appendToolHistory(call);
            ran.append(call);
        }
    };
    using RunCalls = void (ChatModel::*)(ToolRound);
    using SendPath = void (ChatModel::*)(const std::shared_ptr<LLMClient>&);
    // How a reply shows a call written in its answer text once it has run.
    using ShowWrittenCall = void (*)(MessageModel& reply, const MCPMessagePointer& record);
    // How a protocol carries on a reply whose stream asked for tools: with
    // the pending native calls, or with one call written as answer text,
    // which the reply shows through showWrittenCall (when set) before the
    // next round goes through send.
    struct ToolSteps {
        RunCalls runCalls;
        SendPath send;
        ShowWrittenCall showWrittenCall = nullptr;
    };
    // The completion handler of stream id: our own cancel (stop, a newer
    // stream) is dropped, any other end reaches completeStream() on the main
    // thread with the error's description.
    std::function<void(std::optional<ClientError>)>
    streamCompletion(const QUuid& id, const std::shared_ptr<StreamTextAccumulator>& answer,
                     ToolSteps steps);
    // Ends a stream's round: runs its pending tool calls, or a tool call in its
    // text, while the round cap allows; otherwise ends the reply.
    void completeStream(const QUuid& id, const std::shared_ptr<StreamTextAccumulator>& answer,
                        const std::optional<QString>& error, ToolSteps steps);
    void runNativeCalls(ToolRound round);
    void runTextToolCall(ToolRound round, const QString& name, const QString& argumentsText,
                         ToolSteps steps);
    // Runs one native call of the round and keeps it in the reply's history,
    // then carries on with the rest of the round through next.
    void runPendingCall(ToolRound round, const MCPMessagePointer& record, RunCalls next);
    // Runs a tool by name for the chat; done gets its result on the main
    // thread unless the chat stops its running tools first.
    void runTool(const QString& name, const QString& argumentsText,
                 std::function<void(const QJsonObject&)> done);
    // The record of a tool call written in answer text, once it has run.
    static MCPMessagePointer textToolRecord(const QString& name, const QString& argumentsText,
                                            const QJsonObject& result, const QString& answer);
    // Shows "Calling tool: ..." in the round's reply.
    void showCallingTool(const ToolRound& round, const QString& name);
    // A further round of the reply with a new client for the resolved vendor;
    // a round stopped while its tools ran ends there (endStoppedRound()).
    void sendNextRound(const ToolRound& round, SendPath send);
    // The reply of a round stopped while its tools ran, once they have all
    // run: it shows the round's answer text and each call with its result,
    // and the chat is saved with them.
    void endStoppedRound(const ToolRound& round);
    // Redraws the row of a reply, which need not be the last one.
    void reloadReplyRow(const MessagePointer& reply);
    // Ends the reply of id after its last round: with the error, with "Too
    // many function calls", or with its words.
    void endReply(const QUuid& id, const std::optional<QString>& error, bool capReached);
    // Counts a completed stream of the reply; true when the cap is reached.
    bool countRound();

    void handleResponsesEvent(const QUuid& id, const responses::ResponseStreamEvent& event,
                              const std::shared_ptr<StreamTextAccumulator>& answer,
                              const std::shared_ptr<QList<QJsonObject>>& pendingReasoning);
    void runFunctionCalls(ToolRound round);
    // Opens an agent turn's session, given its stream id and prompt, on the
    // main thread; none when nothing was started.
    using AgentStart =
        std::function<std::shared_ptr<CancellableRequest>(const QUuid& id, const QString& prompt)>;
    // Opens the agent turn's reply (or tool round) and its stream, and then
    // its session through start once the prompt, the instructions and the
    // chat, is built off the main thread.
    void beginAgentTurn(QStringList instructions, AgentStart start);
    void showAgentText(const QUuid& id, const QString& whole);
    void completeAgentTurn(const QUuid& id, const QString& text,
                           const std::optional<QString>& error, bool codex);

    std::weak_ptr<FileModel> fileModel_;
    std::weak_ptr<ChatModelDocumentContext> documentContext_;
    // The context handed over by a pane that went while the reply ran.
    std::shared_ptr<ChatModelDocumentContext> keptDocumentContext_;
    std::weak_ptr<ChatModelDelegate> delegate_;
    std::shared_ptr<CancellableRequest> currentChatSession_;
    // The tools running for the chat's replies; apart from the stream, since
    // the stop button and a newer question let them finish while closing the
    // chat stops them.
    QList<std::shared_ptr<CancellableRequest>> runningTools_;
    std::optional<QUuid> activeStreamID_;
    std::shared_ptr<LLMService> service_;
};

using ChatPointer = std::shared_ptr<ChatModel>;

} // namespace quillmar
