/*
 * Checks how LLMService turns stored vendor settings into connection settings, sorts model ids,
 * and turns chat messages into request messages or a plain-text transcript. The message tests
 * build MessageModel objects, pass them through the service, and mostly look at the encoded wire
 * JSON, so they pin what a vendor receives rather than the in-memory parameter types.
 * Configuration tests need no network: they read the returned settings or the returned error. The
 * keychain test works on the store that LLMService itself hands out, so it has to blank its own
 * entries again.
 */
#include "assistant/AttachedFiles.h"
#include "assistant/LLMService.h"
#include "assistant/MessageModel.h"
#include "llm/wire/Wire.h"
#include "storage/KeychainStore.h"
#include "storage/VendorModel.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmar {
namespace {

using json = nlohmann::json;

// The key defaults to "k" so that a test about hosts doesn't trip over a missing key; tests about
// keys pass "" explicitly. The sub path is fixed and should come back as basePath.
VendorModel vendor(const char* id, const char* host, const char* key = "k") {
    VendorModel model;
    model.id = QString::fromUtf8(id);
    model.host = QString::fromUtf8(host);
    model.subPath = QStringLiteral("/v1");
    model.apiKey = QString::fromUtf8(key);
    return model;
}

// Parsing the encoded text again lets tests compare single fields without depending on key order
// or spacing.
json wireJSON(const ChatCompletionMessageParam& message) {
    return json::parse(wire::encode(message)->toStdString());
}

// Walks accepted vendors first, then the special places a credential can come from, then the
// inputs that must give an error instead of a configuration.
TEST(LLMServiceConfiguration, VendorsMapToSchemesPortsAndHeaders) {
    const LLMService service;
    // The first row shows that the typed address doesn't decide everything: for open_ai, "http"
    // and 8080 are dropped in favour of https and 443. The ollama and custom rows keep the scheme
    // and port they were given, and a missing port follows the scheme, 80 for http and 443 for
    // https. The last row also has spaces around the host, which must be trimmed before parsing.
    const struct {
        const char* id;
        const char* host;
        const char* scheme;
        qint64 port;
    } rows[] = {
        {"open_ai", "http://api.example.com:8080", "https", 443},
        {"anthropic_ai", "https://api.anthropic.com", "https", 443},
        {"ollama", "http://localhost:11434", "http", 11434},
        {"custom", "http://127.0.0.1", "http", 80},
        {"custom", "https://llm.example.com", "https", 443},
        // A bare host, as the host field suggests, is reached over https.
        {"custom", "api.example.com", "https", 443},
        {"custom", " api.example.com:8443 ", "https", 8443},
    };
    for (const auto& row : rows) {
        const auto configuration = service.clientConfiguration(vendor(row.id, row.host));
        // Stops here on an error, because the lines below dereference the result.
        ASSERT_TRUE(configuration) << row.id;
        EXPECT_EQ(configuration->scheme, QString::fromUtf8(row.scheme)) << row.id;
        EXPECT_EQ(configuration->port, row.port) << row.id;
        EXPECT_EQ(configuration->timeoutInterval, 300.0);
        EXPECT_EQ(configuration->basePath, QStringLiteral("/v1"));
        // The host must come back bare. Had the port or the trailing space of "
        // api.example.com:8443 " stayed in it, the ".com" ending would not match.
        EXPECT_TRUE(configuration->host.endsWith(u".com") || configuration->host == u"localhost" ||
                    configuration->host == u"127.0.0.1")
            << row.host;
    }
    // For this vendor the key travels twice, in the x-api-key header and as the ordinary token.
    const auto anthropic = service.clientConfiguration(vendor("anthropic_ai", "https://a.b"));
    EXPECT_EQ(anthropic->customHeaders.at(QStringLiteral("x-api-key")), QStringLiteral("k"));
    EXPECT_EQ(anthropic->token, QStringLiteral("k"));

    // The token has to come from tmpAuthKey here, not from apiKey, which the helper filled with
    // "k".
    VendorModel copilot = vendor("github_copilot_ai", "https://api.githubcopilot.com");
    copilot.tmpAuthKey = QStringLiteral("copilot-token");
    copilot.tmpAuthExpiresAt = 0; // expired long ago: still used
    EXPECT_EQ(service.clientConfiguration(copilot)->token, QStringLiteral("copilot-token"));

    // Three ways to get no configuration: codex_cli with no host, acp_agent even with a usable
    // host and key, and open_ai without a key.
    EXPECT_FALSE(service.clientConfiguration(vendor("codex_cli", "")));
    EXPECT_FALSE(service.clientConfiguration(vendor("acp_agent", "https://a.b")));
    EXPECT_FALSE(service.clientConfiguration(vendor("open_ai", "https://a.b", "")));
    const auto notAnAddress = service.clientConfiguration(vendor("custom", "not a url"));
    ASSERT_FALSE(notAnAddress);
    // The message quotes the rejected input back, so the user can see which text was wrong.
    EXPECT_TRUE(notAnAddress.error().contains(u"\"not a url\" is not a web address"))
        << notAnAddress.error().toStdString();
    // A custom vendor may go without a key, unlike open_ai above.
    EXPECT_TRUE(service.clientConfiguration(vendor("custom", "http://localhost", "")));
}

// A default-built service has no consent callback and must answer no. The refusal depends on the
// key: the same http address with an empty key is accepted, as nothing confidential would be sent.
TEST(LLMServiceConfiguration, AKeyIsNotSentOverPlainHttpToAnotherMachineWithoutConsent) {
    const auto remote = vendor("custom", "http://llm.example.com");
    const auto refused = LLMService().clientConfiguration(remote);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().contains(QStringLiteral("llm.example.com")));
    EXPECT_TRUE(LLMService().clientConfiguration(vendor("custom", "http://llm.example.com", "")));
    // Declared before the service because the callback captures it by reference and writes to it
    // during clientConfiguration.
    QStringList asked;
    const LLMService consenting(LLMService::Environment{
        .allowsPlainHttpKey = [&](const VendorModel& asking, const QString& host) {
            asked.append(asking.id + u' ' + host);
            return true;
        }});
    EXPECT_TRUE(consenting.clientConfiguration(remote));
    // One entry means one question for one configuration. The callback gets the host without its
    // scheme, so it can be shown to the user as it is.
    EXPECT_EQ(asked, QStringList{"custom llm.example.com"});
}

// A date or "preview" in an id sends it to the other list. The "models/" prefix is cut from the
// two gemini ids, but "models/x-2024-01-01" keeps it, so a dated id is passed on unchanged. Both
// lists keep the order of the input.
TEST(LLMServiceModels, PartitionsDatedPreviewAndPrefixedIDs) {
    const auto parts = LLMService::partitionModelIDs({"gpt-4o-2024-08-06", "models/gemini-1.5-pro",
                                                      "models/gemini-exp-preview",
                                                      "models/x-2024-01-01", "o3-mini"});
    EXPECT_EQ(parts.main, QStringList({"gemini-1.5-pro", "o3-mini"}));
    EXPECT_EQ(parts.other,
              QStringList({"gpt-4o-2024-08-06", "gemini-exp-preview", "models/x-2024-01-01"}));
}

// Two separate VendorModel objects share only their id. Since the second starts without a key or
// environment, whatever it holds after loading must have come from the keyring.
TEST(LLMServiceKeychain, APIKeysAndAgentEnvironmentsRoundTripThroughTheKeyring) {
    KeychainStore& keychain = LLMService::vendorKeychain();
    VendorModel stored = vendor("custom_keychain_test", "https://a.b", "");
    stored.storeAPIKey(QStringLiteral("sk-secret"), keychain);
    stored.storeAgentEnvironment(QStringLiteral("A=1"), keychain);
    VendorModel loaded = vendor("custom_keychain_test", "https://a.b", "");
    loaded.loadKeychainValues(keychain);
    EXPECT_EQ(loaded.apiKey, QStringLiteral("sk-secret"));
    EXPECT_EQ(loaded.agentEnvironment, QStringLiteral("A=1"));
    // Storing an empty string clears the value. The loaded object still holds "A=1" at this point,
    // so loading must overwrite old fields even when the keyring has nothing for them.
    stored.storeAgentEnvironment(QString(), keychain);
    loaded.loadKeychainValues(keychain);
    EXPECT_EQ(loaded.agentEnvironment, QString());
    // Blanks the key as well, so that "sk-secret" doesn't stay behind under this test id.
    stored.storeAPIKey(QString(), keychain);
}

// The third argument of messageParams decides whether tool calls are replayed. With it, two calls
// give four messages and the answer makes five; without it, just the answer is left.
TEST(LLMServiceMessages, RepliesReplayTheirToolCallsAndUserPromptsPrecedeTheText) {
    const LLMService service;
    auto reply = MessageModel::make("system", "Answer", "text", "", true);
    for (const char* id : {"a", "b"}) {
        auto call = std::make_shared<MCPMessageModel>();
        call->id = QString::fromUtf8(id);
        call->name = QStringLiteral("tool");
        // With no arguments set, the wire must still carry the string "{}", as that field holds
        // JSON text.
        call->arguments.clear();
        call->content = QStringLiteral("{}");
        reply->toolHistory->append(call);
    }
    const auto params = service.messageParams(*reply, false, true);
    ASSERT_EQ(params.size(), 5u);
    EXPECT_EQ(wireJSON(params[0])["tool_calls"][0]["function"]["arguments"], "{}");
    // Index 3 is the result belonging to call "b", so both calls and their results come before the
    // answer at index 4.
    EXPECT_EQ(wireJSON(params[3])["tool_call_id"], "b");
    EXPECT_EQ(wireJSON(params[4])["content"], "Answer");
    EXPECT_EQ(service.messageParams(*reply, false, false).size(), 1u);

    const auto user = MessageModel::make("user", "Q", "text", "P", true);
    // The prompt "P" kept with the message is put in front of its text "Q" with one line break
    // between them.
    EXPECT_EQ(wireJSON(service.messageParams(*user, false, false)[0])["content"], "P\nQ");
}

// A question whose answer was stopped before its first word went as a user
// message right before the next question's, which vendors that want the
// roles to alternate refuse. It goes joined to the next question, with the
// reply's tool calls replayed where the request carries them.
TEST(LLMServiceMessages, NoTwoMessagesOfOneRoleFollowEachOther) {
    // Models a reply with a finished tool call but no text, so it has something to send only when
    // tool calls are replayed.
    const auto stoppedWhileItsToolRan = [] {
        auto reply = MessageModel::make("system", "", "text", "", true);
        auto call = std::make_shared<MCPMessageModel>();
        call->id = QStringLiteral("a");
        call->name = QStringLiteral("tool");
        call->content = QStringLiteral("{}");
        reply->toolHistory->append(call);
        return reply;
    };
    // Two replies are empty: the first still has a tool call, the second has nothing at all. The
    // pair Q3 and Q4 is therefore joined in both rows, while Q1 and Q2 are joined only when the
    // tool call is left out.
    const QList<MessagePointer> conversation{
        MessageModel::make("user", "Q1", "text", "", true),
        stoppedWhileItsToolRan(),
        MessageModel::make("user", "Q2", "text", "", true),
        MessageModel::make("system", "A2", "text", "", true),
        MessageModel::make("user", "Q3", "text", "", true),
        MessageModel::make("system", "", "text", "", true),
        MessageModel::make("user", "Q4", "text", "", true),
    };
    // A null json stands for a message without content, as in the assistant entry that carries
    // only a tool call.
    const struct {
        const char* name;
        bool toolHistory;
        std::vector<std::pair<std::string, json>> expected;
    } rows[] = {
        {"without tool calls",
         false,
         {{"user", "Q1\n\nQ2"}, {"assistant", "A2"}, {"user", "Q3\n\nQ4"}}},
        {"with tool calls",
         true,
         {{"user", "Q1"},
          {"assistant", json()},
          {"tool", "{}"},
          {"user", "Q2"},
          {"assistant", "A2"},
          {"user", "Q3\n\nQ4"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::pair<std::string, json>> sent;
        for (const auto& param :
             LLMService::conversationParams(conversation, false, row.toolHistory)) {
            const json message = wireJSON(param);
            // The fallback turns an absent "content" into null instead of throwing, which is what
            // the expected rows compare with.
            sent.emplace_back(message["role"], message.value("content", json()));
        }
        EXPECT_EQ(sent, row.expected);
    }
}

// A file message holds a path as its content. One made directly with MessageModel::make isn't
// approved, so its file stays unread and a placeholder goes out instead; one made by
// AttachedFiles::makeFileMessage is read.
TEST(LLMServiceMessages, AttachmentsAreReadOnlyWhenApprovedAndTheirNamesEscaped) {
    test::TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("a\"b.txt"), "file text");
    const LLMService service;
    const auto unapproved = MessageModel::make("user", path, "file", "", true);
    const auto unread = wireJSON(service.messageParams(*unapproved, false, false)[0]);
    EXPECT_NE(unread["content"].get<std::string>().find("Couldn't read file"), std::string::npos);

    const auto attached = AttachedFiles::makeFileMessage(path);
    const std::string text = wireJSON(service.messageParams(*attached, false, false)[0])["content"];
    EXPECT_NE(text.find("file text"), std::string::npos);
    EXPECT_NE(text.find("a&quot;b.txt"), std::string::npos);
    EXPECT_EQ(text.find("a\"b.txt"), std::string::npos);

    // One byte above the limit is enough for an approved file to give the placeholder as well,
    // rather than a shortened text.
    const QString large =
        folder.write(QStringLiteral("large.txt"), QByteArray(AttachedFiles::maximumBytes + 1, 'x'));
    EXPECT_EQ(LLMService::attachedFileText(*AttachedFiles::makeFileMessage(large)),
              QStringLiteral("Couldn't read file"));
}

// Only tool results are cut, only when longer than the limit, and not in the last message, whose
// results the current turn may still need.
TEST(LLMServiceTranscript, CutsToolTextsOfEarlierMessagesOnly) {
    const LLMService service;
    const auto reply = [](const QString& result) {
        auto message = MessageModel::make("system", "Done", "text", "", true);
        auto call = std::make_shared<MCPMessageModel>();
        call->name = QStringLiteral("t");
        call->content = result;
        message->toolHistory->append(call);
        return message;
    };
    // These two lengths sit on either side of the boundary: one character too many, and exactly
    // the limit, which must pass uncut.
    const QString longResult(LLMService::transcriptToolTextLimit + 1, u'r');
    const QString exact(LLMService::transcriptToolTextLimit, u'e');
    // A message still loading holds a status text rather than an answer and must add no block.
    auto loading = MessageModel::make("system", "Thinking...", "text", "", false);
    loading->loading = true;
    const QStringList blocks =
        service.agentTranscript({MessageModel::make("user", "Q", "text", "P", true),
                                 reply(longResult), reply(exact), loading, reply(longResult)},
                                true);
    const QString note = QStringLiteral(
        "\n[Truncated from an earlier turn. Call the tool again if you need the full result.]");
    // The user message gives two blocks, prompt and question. Each of the three finished replies
    // gives three: text, call and result. That makes 2 + 3 * 3 = 11, with results at 4, 7 and 10.
    ASSERT_EQ(blocks.size(), 11);
    EXPECT_EQ(blocks[0], QStringLiteral("Context:\nP"));
    EXPECT_EQ(blocks[1], QStringLiteral("User:\nQ"));
    EXPECT_EQ(blocks[2], QStringLiteral("Assistant:\nDone"));
    // The literal 2000 ties this check to the current limit, so changing transcriptToolTextLimit
    // means changing this line too.
    EXPECT_EQ(blocks[4], QStringLiteral("Tool result:\n") + longResult.left(2000) + note);
    EXPECT_EQ(blocks[7], QStringLiteral("Tool result:\n") + exact);
    EXPECT_EQ(blocks[10], QStringLiteral("Tool result:\n") + longResult);
}

} // namespace
} // namespace quillmar
