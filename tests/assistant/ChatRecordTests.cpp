/*
 * Checks how a chat's JSON record is read into a ChatModel and written back. One full record is
 * decoded, encoded and compared, and smaller ones show which members may be absent, which are
 * ignored and which make decoding fail. The last test decodes the full record twice, changes one
 * copy and asks the codec how many messages were appended to the other. Expected results are fixed
 * in tables, so a new case is usually one more row.
 */
#include "assistant/ChatModel.h"
#include "assistant/ChatModelCodec.h"
#include "storage/SystemService.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmar {
namespace {

using json = nlohmann::json;

// Holds one plain message and one with the optional members filled in, down to a tool call with
// its item and reasoning items. It has exactly two messages, and the tests below index them as 0
// and 1.
const char* fullRecord = R"({
  "codexReasoningEffort": "high",
  "createdAt": "9:41:00 AM",
  "messages": [
    {"completed": true, "content": "Hi", "kind": "text", "prompt": "ctx", "role": "user",
     "toolHistory": []},
    {"annotations": [{"endIndex": 9, "startIndex": 2, "title": "T", "type": "response.output_text.annotation.added", "url": "https://a.b/c"}],
     "completed": true, "content": "Answer", "error": false, "kind": "tool", "prompt": "",
     "reasoning_content": "because", "role": "system",
     "toolHistory": [{"arguments": "{}", "assistantContent": "x", "called": true, "content": "{\"ok\":true}",
                      "id": "call_1", "name": "read_file", "reasoningContent": "r",
                      "item": {"arguments": "{}", "call_id": "call_1", "id": "fc_1", "name": "read_file", "status": "completed", "type": "function_call"},
                      "reasoningItems": [{"id": "rs_1", "summary": [{"text": "s", "type": "summary_text"}], "type": "reasoning"}]}]}
  ],
  "model": "gpt-4o",
  "searchMode": "allowed",
  "vendor": "open_ai"
})";

TEST(ChatRecord, RoundTripsEveryMemberWithSortedKeys) {
    const auto chat = ChatModelCodec::decode(QByteArrayView(fullRecord));
    ASSERT_TRUE(chat) << chat.error().toStdString();
    // Both sides are parsed JSON values, so spacing and member order in the literal don't matter,
    // but a lost member or an extra one written as null would fail.
    EXPECT_EQ(ChatModelCodec::encode(**chat), json::parse(fullRecord));
    const auto text = SystemService::chatText(**chat);
    ASSERT_TRUE(text);
    // Sorted keys at the top level: "codexReasoningEffort" comes first.
    EXPECT_TRUE(text->startsWith(QStringLiteral("{\n  \"codexReasoningEffort\"")));
    const auto& reply = *(*chat)->messages[1];
    // The record has no members for these, so a decoded message must start with them at rest.
    EXPECT_EQ(reply.retries, 0);
    EXPECT_FALSE(reply.loading);
    EXPECT_TRUE(reply.tools.empty());
}

TEST(ChatRecord, AbsentOptionalMembersStayAbsentAndSearchModeIsAlwaysAllowed) {
    // Mixes members that decoding must override or ignore with a null kind, which counts as
    // absent. For example, searchMode "never" becomes "allowed", and retries 4 is read as 0.
    const char* minimal = R"({"createdAt":"1","vendor":"","model":"","searchMode":"never",
        "noteAssistantEnabled":true,
        "messages":[{"role":"user","content":"a","prompt":"","completed":true,"kind":null,
                     "reasoningContent":"camel","retries":4,"loading":true}]})";
    const auto chat = ChatModelCodec::decode(QByteArrayView(minimal));
    ASSERT_TRUE(chat);
    EXPECT_EQ((*chat)->searchMode, QStringLiteral("allowed"));
    EXPECT_FALSE((*chat)->noteAssistantEnabled);
    const auto& message = *(*chat)->messages[0];
    EXPECT_FALSE(message.kind);
    // At message level the key is reasoning_content; the camel-case spelling belongs to tool
    // calls, as in the full record.
    EXPECT_FALSE(message.reasoningContent);
    EXPECT_FALSE(message.toolHistory);
    EXPECT_EQ(message.retries, 0);
    EXPECT_FALSE(message.loading);
    const json written = ChatModelCodec::encode(**chat);
    EXPECT_EQ(written["searchMode"], "allowed");
    EXPECT_FALSE(written.contains("codexReasoningEffort"));
    const json& writtenMessage = written["messages"][0];
    // contains is true even for a null member, so this demands that absent values are left out,
    // not written as null.
    for (const char* key : {"kind", "error", "annotations", "toolHistory", "reasoning_content"}) {
        EXPECT_FALSE(writtenMessage.contains(key)) << key;
    }
}

TEST(ChatRecord, RefusesRecordsMissingARequiredMemberAtAnyDepth) {
    // Strings are left empty rather than out, since empty ones are accepted, as the minimal record
    // shows for vendor and model. The nested cases prove that one bad tool call or citation
    // refuses the whole record.
    const struct {
        const char* name;
        const char* record;
    } cases[] = {
        {"empty object", "{}"},
        {"not JSON", "{"},
        {"message without prompt",
         R"({"createdAt":"","vendor":"","model":"","messages":[{"role":"user","content":"","completed":true}]})"},
        {"completed null",
         R"({"createdAt":"","vendor":"","model":"","messages":[{"role":"user","content":"","prompt":"","completed":null}]})"},
        {"tool call without called",
         R"({"createdAt":"","vendor":"","model":"","messages":[{"role":"user","content":"","prompt":"","completed":true,
             "toolHistory":[{"id":"","name":"","arguments":"","content":""}]}]})"},
        {"citation without endIndex",
         R"({"createdAt":"","vendor":"","model":"","messages":[{"role":"user","content":"","prompt":"","completed":true,
             "annotations":[{"type":"","url":"","title":"","startIndex":1}]}]})"},
        {"fractional index",
         R"({"createdAt":"","vendor":"","model":"","messages":[{"role":"user","content":"","prompt":"","completed":true,
             "annotations":[{"type":"","url":"","title":"","startIndex":1,"endIndex":2.5}]}]})"},
    };
    for (const auto& row : cases) {
        EXPECT_FALSE(ChatModelCodec::decode(QByteArrayView(row.record))) << row.name;
    }
}

// A reload keeps what the person added to a chat beside what another program
// added, only where that program changed nothing else: any other difference
// of the stored record must be told.
TEST(ChatRecord, AnotherRecordExtendsAChatOnlyWhereItHoldsItUnchangedWithMessagesAfter) {
    // Decodes anew on each call, because the rows change messages through pointers and a shared
    // chat would change on both sides. EXPECT_TRUE is used since ASSERT_TRUE needs a function
    // returning void.
    const auto decoded = [] {
        auto chat = ChatModelCodec::decode(QByteArrayView(fullRecord));
        EXPECT_TRUE(chat);
        return *chat;
    };
    const ChatPointer earlier = decoded();
    const struct {
        const char* name;
        std::function<void(ChatModel&)> change;
        // Zero means the records are the same, while nullopt means something other than added
        // messages differs.
        std::optional<qsizetype> appended;
    } cases[] = {
        {"unchanged", [](ChatModel&) {}, 0},
        {"two messages added",
         [](ChatModel& chat) {
             chat.messages.append(MessageModel::make("user", "More", "text", "", true));
             chat.messages.append(MessageModel::make("system", "Answer", "text", "", true));
         },
         2},
        {"an earlier message edited",
         [](ChatModel& chat) { chat.messages[0]->content = "Hi there"; }, std::nullopt},
        {"a tool result of an earlier message changed",
         [](ChatModel& chat) { (*chat.messages[1]->toolHistory)[0]->content = "{}"; },
         std::nullopt},
        {"another model", [](ChatModel& chat) { chat.model = "gpt-5"; }, std::nullopt},
        {"the last message removed", [](ChatModel& chat) { chat.messages.removeLast(); },
         std::nullopt},
        {"an earlier message replaced by a new one",
         [](ChatModel& chat) {
             // Role and content equal those of the recorded reply, but the kind, reasoning,
             // annotations and tool history don't, so matching on the text alone would wrongly
             // pass.
             chat.messages[1] = MessageModel::make("system", "Answer", "text", "", true);
         },
         std::nullopt},
    };
    for (const auto& row : cases) {
        const ChatPointer later = decoded();
        row.change(*later);
        EXPECT_EQ(ChatModelCodec::messagesAppendedTo(*earlier, *later), row.appended) << row.name;
    }
}

} // namespace
} // namespace quillmar
