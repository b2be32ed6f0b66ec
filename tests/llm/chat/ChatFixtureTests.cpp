/*
 * Runs every case loaded from the chat fixture folder as a test of its own. The shared harness
 * does the work: it gets a table that ties names to the C++ chat types, plus one case, and returns
 * a list of failures that should be empty. A type has to be registered in that table before a case
 * can be run against it.
 */
#include "llm/chat/ChatFunctionCall.h"
#include "llm/chat/ChatQuery.h"
#include "llm/chat/ChatStreamResult.h"
#include "llm/chat/JSONDocument.h"
#include "llm/chat/ModelRecords.h"
#include "llm/wire/harness/FixtureCase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

using wire::test::FixtureCase;
using wire::test::FixtureTypes;

// The table is built once, on first use, and then shared by all cases. Some names differ from the
// C++ ones, such as "Stop" for ChatStop and "ReasoningEffort" for ChatReasoningEffort, so renaming
// a C++ type must leave its string alone.
const FixtureTypes& chatTypes() {
    static const FixtureTypes types = [] {
        using Message = ChatCompletionMessageParam;
        FixtureTypes t;
        t.add<Message>("ChatCompletionMessageParam")
            .add<Message::AssistantMessageParam::ToolCallParam>("ToolCallParam")
            .add<ChatFunctionCall>("ChatFunctionCall")
            .add<ChatCompletionToolParam::ToolsType>("ToolsType")
            .add<Message::Role>("Role")
            .add<ServiceTier>("ServiceTier")
            .add<ChatReasoningEffort>("ReasoningEffort")
            .add<ChatStop>("Stop")
            .add<ChatCompletionFunctionCallOptionParam>("ToolChoice")
            .add<ChatWebSearchOptions>("WebSearchOptions")
            .add<ChatResponseFormat::StructuredOutputConfigurationOptions>(
                "StructuredOutputConfigurationOptions")
            .add<ChatResponseFormat>("ResponseFormat")
            .add<AnyJSONDocument>("AnyJSONDocument")
            .add<AnyJSONSchema>("AnyJSONSchema")
            .add<JSONSchemaInstanceType>("JSONSchemaInstanceType")
            .add<ChatResult>("ChatResult")
            .add<ChatResult::Choice::FinishReason>("FinishReason")
            .add<ChatStreamResult>("ChatStreamResult")
            .add<ModelQuery>("ModelQuery")
            .add<ModelResult>("ModelResult")
            .add<ModelsResult>("ModelsResult");
        return t;
    }();
    return types;
}

class ChatFixtures : public testing::TestWithParam<FixtureCase> {};

// All failures of a case are joined into one message, one to a line, so a single run shows them
// together.
TEST_P(ChatFixtures, Case) {
    const QStringList failures = wire::test::runFixtureCase(chatTypes(), GetParam());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

// The cases are loaded while GoogleTest registers its tests, before the first one runs. Test names
// come from the case itself, and GoogleTest needs them to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Chat, ChatFixtures,
    testing::ValuesIn(wire::test::loadFixtureCases(testDataPath(QStringLiteral("fixtures/chat")))),
    [](const auto& info) { return wire::test::fixtureCaseName(info.param); });

} // namespace
} // namespace quillmar::test
