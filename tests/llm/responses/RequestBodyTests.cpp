/*
 * Pins the JSON text of model response requests. The tests build queries from the message and
 * chatTools helpers, encode them through bodyOf and compare the whole string, so key order and the
 * absence of unset fields are checked along with the values. The tool part of the expected text is
 * shared through toolsJson, which has to stay in step with chatTools. The last test covers how
 * JPEG bytes become an image input.
 */
#include "llm/responses/CreateModelResponseQuery.h"
#include "llm/wire/Wire.h"

#include <gtest/gtest.h>

namespace quillmar::responses {
namespace {

namespace S = Components::Schemas;

// A failed encoding is recorded and gives an empty string, so the caller's comparison fails as
// well instead of reading an empty result.
QString bodyOf(const CreateModelResponseQuery& query) {
    const auto body = wire::encode(query);
    EXPECT_TRUE(body.has_value());
    return body ? QString::fromUtf8(*body) : QString();
}

// Sets type explicitly, which is why these messages are written with "type":"message"; a message
// that leaves it unset is written without the key.
InputItem message(EasyInputMessage::RolePayload role, const QString& text) {
    return {EasyInputMessage{.role = role, .content = {text}, .type = QStringLiteral("message")}};
}

// The function's parameter schema is decoded from JSON rather than built by hand, and the exact
// comparisons then show that it is written back with its keys in the same order.
std::vector<Tool> chatTools() {
    const auto parameters = wire::decode<AnyJSONSchema>(
        R"({"type":"object","properties":{"title":{"type":"string"}},"required":["title"]})");
    EXPECT_TRUE(parameters.has_value());
    return {Tool{S::WebSearchPreviewTool{}},
            Tool{FunctionTool{.name = "create_note",
                              .description = QStringLiteral("Creates a note."),
                              .parameters = parameters.value_or(AnyJSONSchema{}),
                              .strict = false}}};
}

// A fragment without outer braces that replaces %1 at the end of an expected body.
constexpr auto toolsJson =
    R"("tool_choice":"auto","tools":[{"type":"web_search_preview"},{"type":"function","name":"create_note","description":"Creates a note.","parameters":{"type":"object","properties":{"title":{"type":"string"}},"required":["title"]},"strict":false}])";

// A system and a user message with plain text content: a single string is written as a JSON
// string, not as a list of content parts.
TEST(RequestBodies, TypicalChatRequestIsExact) {
    const CreateModelResponseQuery query{
        .input = {std::vector<InputItem>{
            message(EasyInputMessage::RolePayload::system, "You are the note assistant."),
            message(EasyInputMessage::RolePayload::user, "What's the weather in Paris?")}},
        .model = "gpt-4.1",
        .stream = true,
        .toolChoice = S::ResponseProperties::ToolChoicePayload{S::ToolChoiceOptions::_auto},
        .tools = chatTools()};
    EXPECT_EQ(
        bodyOf(query),
        QStringLiteral(
            R"({"input":[{"role":"system","content":"You are the note assistant.","type":"message"},{"role":"user","content":"What's the weather in Paris?","type":"message"}],"model":"gpt-4.1","stream":true,%1})")
            .arg(QLatin1String(toolsJson)));
}

// The input list keeps its order, so the reasoning item precedes the call it led to and the output
// follows the call.
TEST(RequestBodies, ToolLoopSendsReasoningThenTheCallThenItsOutput) {
    const S::ReasoningItem reasoning{.id = "rs_1",
                                     .summary = {{.text = "Looking up the weather."}}};
    // arguments is a string that holds JSON, not a nested object, so its quotes appear escaped in
    // the body.
    const S::FunctionToolCall call{.id = QStringLiteral("fc_1"),
                                   .callId = "call_1",
                                   .name = "create_note",
                                   .arguments = R"({"title":"Paris"})",
                                   .status = S::FunctionToolCall::StatusPayload::completed};
    // Carries the same callId as the call above, which ties the output to it.
    const S::FunctionCallOutputItemParam output{.callId = "call_1", .output = "Note created."};
    const CreateModelResponseQuery query{
        .input = {std::vector<InputItem>{
            message(EasyInputMessage::RolePayload::user, "Note the weather."),
            InputItem{S::Item{reasoning}}, InputItem{S::Item{call}}, InputItem{S::Item{output}}}},
        .model = "o4-mini",
        .stream = true,
        .toolChoice = S::ResponseProperties::ToolChoicePayload{S::ToolChoiceOptions::_auto},
        .tools = chatTools()};
    EXPECT_EQ(
        bodyOf(query),
        QStringLiteral(
            R"({"input":[{"role":"user","content":"Note the weather.","type":"message"},{"type":"reasoning","id":"rs_1","summary":[{"type":"summary_text","text":"Looking up the weather."}]},{"id":"fc_1","type":"function_call","call_id":"call_1","name":"create_note","arguments":"{\"title\":\"Paris\"}","status":"completed"},{"call_id":"call_1","type":"function_call_output","output":"Note created."}],"model":"o4-mini","stream":true,%1})")
            .arg(QLatin1String(toolsJson)));
}

// An optional list that is present but empty is written as "tools":[], while an unset one leaves
// no key. The message sets neither role nor type: the role is written as user and the type is left
// out.
TEST(RequestBodies, EmptyToolListIsWrittenAndAbsentIsNot) {
    CreateModelResponseQuery query{.input = {std::vector<InputItem>{InputItem{
                                       EasyInputMessage{.content = {QStringLiteral("Hi")}}}}},
                                   .model = "m",
                                   .stream = true,
                                   .tools = std::vector<Tool>{}};
    EXPECT_EQ(bodyOf(query),
              R"({"input":[{"role":"user","content":"Hi"}],"model":"m","stream":true,"tools":[]})");
    // Assigning a whole new query also clears stream and tools from the first half. Text input is
    // written as a bare string instead of a list.
    query = {.input = {QStringLiteral("Hi")}, .model = "m"};
    EXPECT_EQ(bodyOf(query), R"({"input":"Hi","model":"m"})");
}

TEST(RequestBodies, JpegImageBecomesADataUrl) {
    // Three bytes fill one base64 group without padding: ff d8 ff splits into the 6-bit values 63,
    // 61, 35 and 63, which are the characters /9j/.
    const InputImage image =
        InputImage::fromJpeg(QByteArray::fromHex("ffd8ff"), InputImage::DetailPayload::low);
    EXPECT_EQ(image.imageUrl, "data:image/jpeg;base64,/9j/");
    EXPECT_FALSE(image.fileId.has_value());
    EXPECT_EQ(wire::encode(InputContent{image}).value(),
              R"({"type":"input_image","image_url":"data:image/jpeg;base64,/9j/","detail":"low"})");
    // Empty image data leaves just the prefix of the data URL.
    EXPECT_EQ(InputImage::fromJpeg({}, InputImage::DetailPayload::high).imageUrl,
              "data:image/jpeg;base64,");
}

} // namespace
} // namespace quillmar::responses
