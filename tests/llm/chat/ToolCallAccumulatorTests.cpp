/*
 * Feeds streamed tool-call fragments to a ToolCallAccumulator and compares the joined calls with
 * what the whole stream means. The first test replays a scripted stream through the chunk decoder,
 * once per way of sending ids and names, while the next ones build fragments by hand to reach one
 * joining rule at a time. Pieces add up inside an accumulator and their order decides the outcome,
 * so each case starts with a fresh one. The last test stands apart and checks which of two
 * reasoning fields is taken.
 */
#include "JsonBody.h"
#include "llm/chat/ToolCallAccumulator.h"
#include "llm/wire/Wire.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmar::test {
namespace {

// A streamed answer with reasoning, text and two interleaved tool calls, as
// the data lines of its server-sent events. %ID0% and %ID1% stand for the
// call ids, %NAME0% and %NAME1% for the names in later pieces.
const char* const script[] = {
    R"({"id":"s","object":"chat.completion.chunk","created":1,"model":"m","choices":[{"index":0,"delta":{"role":"assistant","content":""}}]})",
    R"({"type":"ping"})",
    R"({"id":"s","created":1,"model":"m","choices":[{"index":0,"delta":{"reasoning":"Look up "}}]})",
    R"({"id":"s","created":1,"model":"m","choices":[{"index":0,"delta":{"reasoning_content":"both notes."}}]})",
    R"({"id":"s","created":1,"model":"m","choices":[{"index":0,"delta":{"content":"\n Checking"}}]})",
    R"({"id":"s","created":1,"model":"m","choices":[{"index":0,"delta":{"content":" your notes.\n"}}]})",
    R"({"id":"s","created":1,"model":"m","choices":[{"index":0,"delta":{"tool_calls":[{"index":0,%ID0%"type":"function","function":{"name":"search","arguments":""}}]}}]})",
    R"({"id":"s","created":1,"model":"m","choices":[{"index":0,"delta":{"tool_calls":[{"index":0,%ID0%"function":{%NAME0%"arguments":"{\"query\":"}}]}}]})",
    R"({"id":"s","created":1,"model":"m","choices":[{"index":0,"delta":{"tool_calls":[{"index":1,%ID1%"type":"function","function":{"name":"open_note","arguments":"{\"path\""}}]}}]})",
    R"({"id":"s","created":1,"model":"m","choices":[{"index":0,"delta":{"tool_calls":[{"index":0,%ID0%"function":{%NAME0%"arguments":"\"trip\"}"}},{"index":1,%ID1%"function":{%NAME1%"arguments":": \"a.md\"}"}}]}}]})",
    R"({"id":"s","created":1,"model":"m","choices":[{"index":0,"delta":{},"finish_reason":"tool_calls"}]})",
    R"({"id":"s","created":1,"model":"m","choices":[],"usage":{"prompt_tokens":10,"completion_tokens":20,"total_tokens":30}})",
};

// The tool-call pieces of the script's chunks, with the ids and names filled
// in for one vendor's habit, joined.
ToolCallAccumulator play(bool sendIds, bool repeatIdsAndNames) {
    ToolCallAccumulator accumulator;
    // Whether the call's id has yet to be sent. With sendIds alone, just the first piece of each
    // call gets an id.
    bool first[2] = {true, true};
    for (const char* line : script) {
        QString text = QString::fromUtf8(line);
        for (int call = 0; call < 2; ++call) {
            // QString::arg fills in the %1 inside, so call 0 gives the mark %ID0%.
            const QString idMark = QStringLiteral("%ID%1%").arg(call);
            if (!text.contains(idMark))
                continue;
            // Call 0 has three pieces in the script. They get an id as yes, no, no for idsOnce, as
            // yes, yes, yes for idsAndNamesRepeated and not at all for noIds.
            const bool withId = sendIds && (first[call] || repeatIdsAndNames);
            first[call] = false;
            // The inserted text brings its own trailing comma, so the object stays valid JSON when
            // the mark is replaced by nothing.
            text.replace(idMark,
                         withId ? QStringLiteral("\"id\":\"call_%1\",").arg(call) : QString());
        }
        // The opening piece of each call has its name written out in the script, so these marks
        // stand in later pieces only.
        text.replace("%NAME0%", repeatIdsAndNames ? R"("name":"search",)" : "");
        text.replace("%NAME1%", repeatIdsAndNames ? R"("name":"open_note",)" : "");
        const auto chunk = wire::decode<ChatStreamResult>(
            text.toUtf8(), wire::decoderContext(wire::ParsingOptions{1}));
        // Every script line has to decode, the ping and the closing usage chunk included.
        // ADD_FAILURE is used because a fatal assertion needs a function returning void.
        if (!chunk) {
            ADD_FAILURE() << chunk.error().debugText().toStdString() << "\n" << text.toStdString();
            continue;
        }
        // The usage chunk has an empty choices list, on which front() would be undefined.
        if (!chunk->choices.empty() && chunk->choices.front().delta.toolCalls)
            accumulator.add(*chunk->choices.front().delta.toolCalls);
    }
    return accumulator;
}

// Index 0 gets the argument pieces "", {"query": and "trip"}, index 1 gets {"path" and : "a.md"},
// with the last piece of each in the same chunk. They must join by index, not by arrival.
TEST(ToolCallAccumulator, ScriptedStreamYieldsBothCallsWhateverTheVendorsHabit) {
    const struct {
        const char* name;
        bool sendIds;
        bool repeatIdsAndNames;
    } vendors[] = {
        {"idsOnce", true, false},
        {"noIds", false, false},
        {"idsAndNamesRepeated", true, true},
    };
    for (const auto& vendor : vendors) {
        SCOPED_TRACE(vendor.name);
        const auto calls = play(vendor.sendIds, vendor.repeatIdsAndNames).toolCalls();
        ASSERT_EQ(calls.size(), 2u);
        // A vendor that sends no ids leaves the id empty; none is made up.
        EXPECT_EQ(calls[0].id, vendor.sendIds ? "call_0" : "");
        // Repeated names must not be appended: search arrives three times for idsAndNamesRepeated
        // and still counts once.
        EXPECT_EQ(calls[0].function.name, "search");
        EXPECT_EQ(calls[0].function.arguments, R"({"query":"trip"})");
        EXPECT_EQ(calls[1].id, vendor.sendIds ? "call_1" : "");
        EXPECT_EQ(calls[1].function.name, "open_note");
        EXPECT_EQ(calls[1].function.arguments, R"({"path": "a.md"})");
        for (const auto& call : calls) {
            // With exceptions switched off, broken text parses to a discarded value, for which
            // is_object is false.
            const auto arguments =
                nlohmann::json::parse(call.function.arguments.toStdString(), nullptr, false);
            EXPECT_TRUE(arguments.is_object()) << call.function.arguments.toStdString();
        }
    }
}

TEST(ToolCallAccumulator, CallWithoutArgumentsHasAnEmptyObject) {
    using Fragment = ToolCallAccumulator::Fragment;
    ToolCallAccumulator accumulator;
    EXPECT_TRUE(accumulator.isEmpty());
    // Arguments come before the name in the inner braces. Index 3 is the only one used, so the
    // single call below also shows that unused lower indexes yield no calls.
    accumulator.add(Fragment::make(3, "c3", {{std::nullopt, "now"}}));
    const auto calls = accumulator.toolCalls();
    ASSERT_EQ(calls.size(), 1u);
    // Missing arguments become an empty object, so they parse as JSON like those of other calls.
    EXPECT_EQ(calls[0].function.arguments, "{}");
    EXPECT_EQ(calls[0].function.name, "now");
    EXPECT_EQ(calls[0].id, "c3");
}

// The first piece brings only {"a": and the second brings 1} with the id and name. Getting an id
// where there was none does not start another call.
TEST(ToolCallAccumulator, LateIdAndNameKeepEarlierArguments) {
    using Fragment = ToolCallAccumulator::Fragment;
    ToolCallAccumulator accumulator;
    accumulator.add(Fragment{0, std::nullopt, {{"{\"a\":", std::nullopt}}});
    accumulator.add(Fragment::make(0, "c0", {{"1}", "f"}}));
    const auto calls = accumulator.toolCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].function.arguments, R"({"a":1})");
    EXPECT_EQ(calls[0].id, "c0");
    EXPECT_EQ(calls[0].function.name, "f");
}

// A new id under an index starts another call only once the call there is
// whole; before that it is a vendor repeating or changing its id mid-call.
TEST(ToolCallAccumulator, ANewIdAfterAWholeCallStartsAnotherCallUnderTheSameIndex) {
    using Fragment = ToolCallAccumulator::Fragment;
    // In the first two rows the arguments held when b arrives decide: {"q":1} is complete, so b
    // opens a call, while {"q": is not, so 1} is joined to it and the id stays a. An id equal to
    // the present one opens nothing, even after a complete {}.
    const struct {
        const char* name;
        std::vector<Fragment> fragments;
        // In the order toolCalls must return them: by index, then by arrival. In
        // AnotherIndexBetween b arrives last but stands before c, because it shares index 0 with
        // a.
        std::vector<std::pair<QString, QString>> calls; // id, arguments
    } rows[] = {
        {"WholeCallThenNewId",
         {Fragment::make(0, "a", {{R"({"q":1})", "f"}}), Fragment::make(0, "b", {{"{}", "g"}})},
         {{"a", R"({"q":1})"}, {"b", "{}"}}},
        {"NewIdWhileArgumentsAreUnfinished",
         {Fragment::make(0, "a", {{R"({"q":)", "f"}}), Fragment::make(0, "b", {{"1}", "f"}})},
         {{"a", R"({"q":1})"}}},
        {"SameIdAfterAWholeCall",
         {Fragment::make(0, "a", {{"{}", "f"}}), Fragment::make(0, "a", {{"", "f"}})},
         {{"a", "{}"}}},
        {"AnotherIndexBetween",
         {Fragment::make(0, "a", {{"{}", "f"}}), Fragment::make(1, "c", {{"{}", "h"}}),
          Fragment::make(0, "b", {{"{}", "g"}})},
         {{"a", "{}"}, {"b", "{}"}, {"c", "{}"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ToolCallAccumulator accumulator;
        accumulator.add(row.fragments);
        const auto calls = accumulator.toolCalls();
        ASSERT_EQ(calls.size(), row.calls.size());
        for (std::size_t index = 0; index < calls.size(); ++index) {
            EXPECT_EQ(calls[index].id, row.calls[index].first);
            EXPECT_EQ(calls[index].function.arguments, row.calls[index].second);
        }
    }
}

// With neither field set the answer is nullopt, not an empty string.
TEST(ReasoningText, TakesReasoningBeforeReasoningContent) {
    using Delta = ChatStreamResult::Choice::ChoiceDelta;
    // The extra parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Delta{._reasoning = "a", ._reasoningContent = "b"}.reasoning()), "a");
    EXPECT_EQ((Delta{._reasoningContent = "b"}.reasoning()), "b");
    EXPECT_EQ(Delta{}.reasoning(), std::nullopt);
    using Message = ChatResult::Choice::Message;
    EXPECT_EQ((Message{._reasoning = "a", ._reasoningContent = "b"}.reasoning()), "a");
    EXPECT_EQ((Message{._reasoningContent = "b"}.reasoning()), "b");
}

} // namespace
} // namespace quillmar::test
