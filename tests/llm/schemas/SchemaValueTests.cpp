/*
 * Checks that schema values turn into the expected JSON, and that decoding, comparing and printing
 * them agree with it. Values are built with designated initialisers, passed through wire::encode
 * by a shared helper and compared as compact JSON text, so key order is part of what is tested.
 * Union records that carry value1, value2 and so on get the closest look, because two of them can
 * write the same JSON and still be unequal. The last test covers description, whose text form is
 * separate from the JSON form.
 */
#include "llm/schemas/EventDescriptions.h"
#include "llm/schemas/ResponseStreamEvent.h"
#include "llm/wire/Wire.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmar::Components::Schemas {
namespace {

using wire::FreeFormValue;

// Parses the encoded bytes into ordered_json, which keeps keys in the order they were written;
// plain json would sort them and hide a change of order. A failed encode is reported without
// ending the test, and the text "null" stands in so that parse still has valid input.
nlohmann::ordered_json encoded(const auto& value) {
    const auto bytes = wire::encode(value);
    EXPECT_TRUE(bytes.has_value());
    return nlohmann::ordered_json::parse(bytes ? bytes->toStdString() : std::string("null"));
}

TEST(SchemaValues, BuiltItemsWriteTheHeldRecordOnly) {
    const Item output{FunctionCallOutputItemParam{.callId = "call_1", .output = "22 degrees"}};
    EXPECT_EQ(encoded(output).dump(),
              R"({"call_id":"call_1","type":"function_call_output","output":"22 degrees"})");

    // The role and a plain string content are all that is set, and nothing else appears in the
    // output: optional members left empty produce no key, not a null.
    const InputItem message{EasyInputMessage{.role = EasyInputMessage::RolePayload::user,
                                             .content = {QStringLiteral("Hi")}}};
    EXPECT_EQ(encoded(message).dump(), R"({"role":"user","content":"Hi"})");

    const Tool fileSearch{FileSearchTool{.vectorStoreIds = {"vs_1"}}};
    EXPECT_EQ(encoded(fileSearch).dump(), R"({"type":"file_search","vector_store_ids":["vs_1"]})");
    EXPECT_EQ(encoded(Tool{WebSearchPreviewTool{}}).dump(), R"({"type":"web_search_preview"})");
}

TEST(SchemaValues, OutputItemWithTwoMembersWritesBothIntoOneObject) {
    // Both members write into one object, value1 first. A key written twice keeps its first
    // position but takes the later value, so "type" stands second, where the message put it, and
    // reads "function_call". The status stays "completed" because the call leaves its own unset.
    OutputItem item;
    item.value1 = OutputMessage{.id = "msg_1", .status = OutputMessage::StatusPayload::completed};
    item.value3 = FunctionToolCall{.callId = "c", .name = "f", .arguments = "{}"};
    EXPECT_EQ(
        encoded(item).dump(),
        R"({"id":"msg_1","type":"function_call","role":"assistant","content":[],"status":"completed","call_id":"c","name":"f","arguments":"{}"})");
}

TEST(SchemaValues, StoredFormWritesTheIdOfItsSecondPart) {
    // The two parts are flattened into one object in member order, which is why "id" comes last.
    const FunctionToolCallOutputResource stored{.value1 = {.callId = "c", .output = "o"},
                                                .value2 = {.id = "fco_9"}};
    EXPECT_EQ(encoded(stored).dump(),
              R"({"type":"function_call_output","call_id":"c","output":"o","id":"fco_9"})");
}

TEST(SchemaValues, BuiltPayloadDiffersFromDecodedOneThatWritesTheSame) {
    // Only value1 is set here, while decoding the same string fills value2 as well. Equality
    // compares both members, so the values differ although their JSON is the same.
    const InputImageContent::ImageUrlPayload built{.value1 = "u"};
    const auto decoded = wire::decode<InputImageContent::ImageUrlPayload>(R"("u")");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(decoded->value2.has_value());
    EXPECT_EQ(encoded(built), encoded(*decoded));
    EXPECT_FALSE(built == *decoded);
}

TEST(SchemaValues, ModelIdentifierTextWinsOverADisagreeingCase) {
    // The two members contradict each other on purpose: the text says "o3" and the case says
    // gpt4o. Encoding writes the text, so the case is lost on the way out, and decoding "o3"
    // cannot bring it back.
    const ModelIdsShared shared{.value1 = "o3", .value2 = ModelIdsShared::Value2Payload::gpt4o};
    EXPECT_EQ(encoded(shared).dump(), R"("o3")");
    EXPECT_FALSE(shared == *wire::decode<ModelIdsShared>(R"("o3")"));

    // The unions are nested: the outer value1 is itself a ModelIdsShared, whose value2 holds the
    // matching case. The outer value2 stays empty because its own list does not have "gpt-4o".
    const auto known = wire::decode<ModelIdsResponses>(R"("gpt-4o")");
    ASSERT_TRUE(known.has_value());
    ASSERT_TRUE(known->value1.has_value());
    EXPECT_EQ(known->value1->value2, ModelIdsShared::Value2Payload::gpt4o);
    EXPECT_FALSE(known->value2.has_value());
}

TEST(SchemaValues, EnumerationsListTheirRawValuesInOrder) {
    EXPECT_EQ(wire::fromRawValue<ResponseErrorCode>("insufficient_quota"),
              ResponseErrorCode::insufficientQuota);
    // Raw values match by exact case, so a capital S is enough to find nothing.
    EXPECT_FALSE(wire::fromRawValue<ResponseErrorCode>("Server_error").has_value());
    // The counts are fixed, so adding or removing a case of either enumeration means changing the
    // number here too.
    EXPECT_EQ(wire::allCases<ResponseErrorCode>().size(), 19u);
    EXPECT_EQ(wire::allCases<ModelIdsShared::Value2Payload>().size(), 53u);
    EXPECT_EQ(wire::rawValue(ModelIdsShared::Value2Payload::gpt3_5Turbo16k0613),
              "gpt-3.5-turbo-16k-0613");
    // The underscore belongs only to the C++ name, where default is a keyword; the raw value goes
    // without it.
    EXPECT_EQ(wire::rawValue(ServiceTier::_default), "default");
    EXPECT_EQ(wire::rawValue(RankingOptions::RankerPayload::default20241115), "default-2024-11-15");
    EXPECT_EQ(wire::rawValue(Includable::computerCallOutput_output_imageUrl),
              "computer_call_output.output.image_url");
}

TEST(SchemaValues, SearchScoreKeepsSinglePrecision) {
    const auto result =
        wire::decode<FileSearchToolCall::ResultsPayloadPayload>(R"({"score": 0.123456789})");
    ASSERT_TRUE(result.has_value());
    // The expected value carries the f suffix because score is a float. Nine digits go in and
    // 0.12345679 comes out, the shortest text that names the same float; widening to double before
    // writing would show extra digits.
    EXPECT_EQ(*result->score, 0.123456789f);
    EXPECT_EQ(encoded(*result).dump(), R"({"score":0.12345679})");
}

TEST(SchemaValues, EventsPrintTheirTextForms) {
    const ResponseTextDeltaEvent delta{
        .itemId = "msg_1", .outputIndex = 0, .contentIndex = 2, .delta = "Hi"};
    EXPECT_EQ(
        description(delta),
        R"(ResponseTextDeltaEvent(itemId: "msg_1", outputIndex: 0, contentIndex: 2, delta: "Hi"))");
    const ResponseTextDoneEvent done{
        .itemId = "m", .outputIndex = 1, .contentIndex = 0, .text = "All"};
    EXPECT_EQ(
        description(done),
        R"(ResponseTextDoneEvent(itemId: "m", outputIndex: 1, contentIndex: 0, text: "All"))");
    // The output and content indexes are left at their default of 0 and are still printed. The
    // annotation is a union and prints as its JSON, unlike the plain members around it.
    const ResponseTextAnnotationDeltaEvent annotation{
        .itemId = "m",
        .annotationIndex = 3,
        .annotation = {FilePath{.fileId = "file-1", .index = 4}}};
    EXPECT_EQ(
        description(annotation),
        R"(ResponseTextAnnotationDeltaEvent(itemId: "m", outputIndex: 0, contentIndex: 0, annotationIndex: 3, annotation: {"type":"file_path","file_id":"file-1","index":4}))");

    ResponseCreatedEvent created;
    // Of the response's parts, value1 prints with labelled members and nil for absent ones, while
    // value3 prints as JSON.
    created.response.value1 = {.metadata = Metadata{{{"a", "b"}}}, .temperature = 1.0};
    created.response.value3.id = "resp_1";
    // Only the two ends of the text are compared, since value3 goes on with further keys after its
    // id. The closing pair of brackets ends the response and then the event.
    const QString text = description(created);
    EXPECT_TRUE(text.startsWith(
        R"(ResponseCreatedEvent(type: response.created, response: Response(modelResponse: ModelResponseProperties(metadata: ["a": "b"], temperature: 1.0, topP: nil, user: nil), response: {}, value3: {"id":"resp_1")"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("))")));
}

} // namespace
} // namespace quillmar::Components::Schemas
