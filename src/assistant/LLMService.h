#pragma once

#include "llm/chat/ChatQuery.h"
#include "llm/client/LLMClientConfiguration.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

namespace quillmar {

class ACPAgentService;
class CancellableRequest;
class ChatModel;
class CodexCLIService;
class FileModel;
class KeychainStore;
class MCPService;
class NoteAssistantToolRun;
class NoteAssistantToolService;
struct MCPMessageModel;
struct MessageModel;
struct VendorModel;

// The model identifiers of a vendor split for the model menu.
struct PartitionedModelIDs {
    QStringList main;
    QStringList other;
};

// The one gateway from a vendor record to something that can talk to it:
// client configurations, vendor secrets, model lists, request messages, agent
// transcripts, chat titles and the running of tools by name. Main thread,
// except where an operation says otherwise.
class LLMService {
public:
    // What the service reaches outside itself; tests replace parts.
    struct Environment {
        // The MCP servers whose tools are offered and run; unset: mcpService().
        MCPService* mcp = nullptr;
        // The note assistant's tools; unset: NoteAssistantToolService::shared().
        NoteAssistantToolService* tools = nullptr;
        // The agent back-ends; unset: their shared instances.
        ACPAgentService* acp = nullptr;
        CodexCLIService* codex = nullptr;
        // Shows a modal alert; unset: nothing is shown (no interface yet).
        std::function<void(const QString& title, const QString& text)> showAlert;
        // Whether the user agrees that this vendor's key may travel over
        // plain http to this host, which is not this machine; may ask the
        // user. Unset: never.
        std::function<bool(const VendorModel&, const QString& host)> allowsPlainHttpKey;
        // The Copilot token step: calls back on the main thread with a token
        // (none on failure) and its expiry in seconds since 1970; unset:
        // there is no token.
        std::function<void(const std::shared_ptr<VendorModel>&,
                           std::function<void(std::optional<QString>, double)>)>
            requestCopilotToken;
    };

    // The vendors that cannot work without an API key.
    static const QStringList& keyedVendorIDs();
    // Merged into every GitHub Copilot model list.
    static const QStringList& copilotExtraModelIDs();
    // Cut point of tool arguments and results of earlier turns in agent
    // transcripts, in user-perceived characters: keeps prompts bounded.
    static constexpr qsizetype transcriptToolTextLimit = 2000;

    // The process's one service.
    static std::shared_ptr<LLMService> shared();
    // Gives the shared service what the interface provides (alerts, the
    // Copilot token step); called once at start-up, on the main thread.
    static void setSharedEnvironment(Environment environment);
    LLMService();
    explicit LLMService(Environment environment);

    // The keychain of vendor secrets (empty key prefix).
    static KeychainStore& vendorKeychain();

    // The client settings of an HTTP vendor. Fails for the agent vendors,
    // for a keyed vendor without a key (after opening the vendors page of the
    // settings), for an address without a host, and for a key that would go
    // over plain http to another machine without the user's consent; the
    // error is a localized sentence, empty where nothing is to be shown.
    std::expected<LLMClientConfiguration, QString>
    clientConfiguration(const VendorModel& vendor) const;

    // Runs a note assistant tool or an enabled MCP tool by name, off the main
    // thread, and calls completion on the main thread with the result. Never
    // fails: failures come back as {"ok": false, "error": ...}, among them
    // arguments that are not a JSON object (empty ones count as {}), which
    // run no tool. The note assistant's tools run only for a chat that
    // offered them (noteAssistantTools); elsewhere their names stand for MCP
    // tools alone. The tool holds copies of what it uses, so it may outlive
    // this service. Cancelling the returned request stops the tool where it
    // can stop and drops its result; completion is then never called.
    std::shared_ptr<CancellableRequest> callTool(const QString& name, const QString& argumentsJSON,
                                                 bool noteAssistantTools,
                                                 std::function<void(QJsonObject)> completion) const;
    // Pretty-printed JSON text of a result (keys sorted).
    static QString jsonText(const QJsonObject& object);

    // The text a stored message sends: a user's with its context or its
    // attached file read in, any other's as it stands. Safe off the main
    // thread on a message no other thread changes.
    static QString sentText(const MessageModel& message);
    // The request messages of one stored message (attached files read here);
    // a reply with no words has no assistant message. Safe off the main
    // thread on a message no other thread changes.
    static std::vector<ChatCompletionMessageParam>
    messageParams(const MessageModel& message, bool includeReasoning, bool includeToolHistory);
    // The request messages of a conversation, with no two of one role one
    // after another, which some vendors refuse: a user message that follows
    // another (a question whose answer was stopped before its first word, or
    // a question after the files attached to it) is joined to it, as is an
    // assistant's plain text that follows another's. Safe off the main
    // thread on messages no other thread changes.
    static std::vector<ChatCompletionMessageParam>
    conversationParams(const QList<std::shared_ptr<MessageModel>>& conversation,
                       bool includeReasoning, bool includeToolHistory);
    static ChatCompletionMessageParam toolCallParam(const MCPMessageModel& call,
                                                    bool includeReasoning);
    // A chat as plain-text blocks for the agents; tool texts of earlier
    // messages are cut at transcriptToolTextLimit. Attached files are read
    // here: safe off the main thread on messages no other thread changes.
    static QStringList agentTranscript(const QList<std::shared_ptr<MessageModel>>& messages,
                                       bool includeToolHistory);
    // A tool call and its result as the two blocks that tell of it: in an
    // agent's transcript, and in a reply whose tool round is shown.
    static QStringList toolCallBlocks(const QString& name, const QString& arguments,
                                      const QString& result);
    // The attached-file context block around a file's text.
    static QString fileContextBlock(const QString& path, const QString& fileText);
    // The text of an attached file's message, or "Couldn't read file" (also
    // for a file the user did not attach here).
    static QString attachedFileText(const MessageModel& message);

    static PartitionedModelIDs partitionModelIDs(const QStringList& ids);

    // The HTTP model list of a vendor (sorted descending; the Copilot list
    // merged with the extra ids and sorted ascending), delivered on the main
    // thread; a failed request delivers [] and shows an alert. A vendor
    // without a configuration never calls completion.
    std::shared_ptr<CancellableRequest> fetchModels(const std::shared_ptr<VendorModel>& vendor,
                                                    std::function<void(QStringList)> completion);

    // Asks the chat's vendor or agent for a short title and renames the
    // chat's file to it (cleaned to one name in the same folder), unless it
    // has been given a name meanwhile. The file renamed is the one the chat
    // lives in when the title comes (ChatModel::chatFileModel()), wherever
    // the person went and whatever became of the pane that showed it; for a
    // chat held by nothing any more, fileModel while it lives. Failures are
    // logged.
    void setName(const ChatModel& chat, const std::shared_ptr<FileModel>& fileModel);

    // The instructions that open an agent turn's prompt: the text tool
    // prompt for the note assistant, else the rule of what the agent may run
    // (an ACP agent may use the MCP tools when a usable server is
    // configured; Codex never runs anything), and the conversation's
    // heading. Reads the configured servers: main thread.
    enum class AgentKind { codex, acp };
    QStringList agentInstructions(bool noteAssistant, AgentKind kind) const;
    // The single prompt of an agent turn: the instructions, then the whole
    // chat as a transcript. Safe off the main thread on messages no other
    // thread changes.
    static QString agentPrompt(QStringList instructions,
                               const QList<std::shared_ptr<MessageModel>>& messages,
                               bool noteAssistant);

    MCPService& mcp() const;
    NoteAssistantToolService& tools() const;
    ACPAgentService& acp() const;
    CodexCLIService& codex() const;

private:
    // The tool named name with its arguments, ready to run on any thread.
    std::function<QJsonObject()> toolCall(const QString& name, const QJsonObject& arguments,
                                          bool noteAssistantTools,
                                          const std::shared_ptr<NoteAssistantToolRun>& run) const;
    // The chat file a title is for, found when the title comes.
    struct TitledChat {
        std::weak_ptr<const ChatModel> chat;
        std::weak_ptr<FileModel> fileModel;

        // Renames the chat's file to title, cleaned to a file name, unless
        // the title is blank or the file has been named meanwhile.
        void rename(const QString& title) const;
    };
    void renameWithClient(const LLMClientConfiguration& configuration, const ChatQuery& query,
                          const TitledChat& titled) const;
    // The first line of an agent's title reply, when not blank, renames the file.
    void finishAgentTitle(const QString& reply, const std::optional<QString>& error,
                          const TitledChat& titled);
    void fetchModelsWithClient(const LLMClientConfiguration& configuration,
                               std::function<void(QStringList)> completion,
                               std::shared_ptr<CancellableRequest>* request) const;

    Environment environment_;
    // The agent session of the latest title request; a newer one replaces it.
    std::shared_ptr<CancellableRequest> titleChatSession_;
};

} // namespace quillmar
