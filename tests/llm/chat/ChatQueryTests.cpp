/*
 * Pins the exact JSON that chat requests write, along with the equality and construction rules of
 * the types they are made of. Most tests build a value, pass it through bodyOf and compare it with
 * a literal parsed by json; both keep member order, so a key in the wrong place fails just like a
 * wrong value. Optional members that are unset must leave no key, while set but empty ones must
 * still appear. The last test covers a query that can't be written at all.
 */
#include "JsonBody.h"
#include "llm/chat/ChatQuery.h"
#include "llm/chat/JSONSchemaField.h"

#include <gtest/gtest.h>
#include <limits>

namespace quillmar::test {
namespace {

using Message = ChatCompletionMessageParam;
using ToolCall = Message::AssistantMessageParam::ToolCallParam;
using ToolChoice = ChatCompletionFunctionCallOptionParam;

// The inner braces build the plain text form of the content, which is written as a bare string and
// not as a list of parts.
Message userText(const QString& text) {
    return Message{Message::UserMessageParam{{text}}};
}

// The function call takes its arguments before its name. Both are strings, so swapping them would
// still compile.
ToolCall toolCall(const QString& id, const QString& name, const QString& arguments) {
    return {id, {arguments, name}};
}

// The stream key is written even though the query doesn't set it, as false. The other members left
// out here are optional and give no key, not a null.
TEST(ChatQueryBody, MinimalBodyHasOnlyMessagesModelAndStream) {
    const ChatQuery query{.messages = {userText("Hi")}, .model = "m"};
    EXPECT_EQ(bodyOf(query),
              json(R"({"messages":[{"content":"Hi","role":"user"}],"model":"m","stream":false})"));
}

// The messages key stays when there is nothing to send, unlike the optional lists, which vanish
// when unset.
TEST(ChatQueryBody, EmptyMessagesAreWrittenAsAnEmptyArray) {
    EXPECT_EQ(bodyOf(ChatQuery{.model = "m"}),
              json(R"({"messages":[],"model":"m","stream":false})"));
}

// Body order is not declaration order. The query declares modalities and audio options right after
// the model, yet their keys are expected at the very end, behind stream_options, with audio first.
TEST(ChatQueryBody, FullBodyWritesEveryMemberOnceInKeyOrder) {
    ChatQuery query{
        .messages = {userText("Hi")},
        .model = "m",
        .modalities = std::vector{ChatCompletionModalities::text, ChatCompletionModalities::audio},
        .audioOptions = ChatAudioOptions{ChatAudioOptions::AudioOptionsResponseFormat::pcm16,
                                         ChatAudioOptions::AudioOptionsSpeechVoice::verse},
        .reasoningEffort = ChatReasoningEffort{ChatReasoningEffort::Level::high},
        .frequencyPenalty = 0.5,
        .logitBias = std::map<QString, qint64>{{"50256", -100}},
        .logprobs = true,
        .maxCompletionTokens = 200,
        .metadata = std::map<QString, QString>{{"chat", "notes"}},
        .n = 1,
        .parallelToolCalls = false,
        .prediction = ChatPredictedOutputConfig{{ChatPredictedOutputConfig::StaticContent{
            {QStringLiteral("draft")}, "content"}}},
        .presencePenalty = -0.5,
        .responseFormat = ChatResponseFormat::jsonObject(),
        .seed = 7,
        .serviceTier = ServiceTier::flexTier,
        .stop = ChatStop{std::vector<QString>{"END", "STOP"}},
        .store = false,
        .temperature = 0.25,
        .toolChoice = ToolChoice::required(),
        .tools = std::vector<ChatCompletionToolParam>{{{"search"}}},
        .topLogprobs = 3,
        .topP = 0.75,
        .user = "u1",
        .webSearchOptions = ChatWebSearchOptions{},
        .stream = true,
        .streamOptions = ChatStreamOptions{false},
    };
    // Set after construction, yet its key is expected between logprobs and max_completion_tokens:
    // the place in the body doesn't depend on when a member was assigned.
    query.maxTokens = 100;
    EXPECT_EQ(bodyOf(query), json(R"({
        "messages": [{"content": "Hi", "role": "user"}],
        "model": "m",
        "reasoning_effort": "high",
        "frequency_penalty": 0.5,
        "logit_bias": {"50256": -100},
        "logprobs": true,
        "max_tokens": 100,
        "max_completion_tokens": 200,
        "metadata": {"chat": "notes"},
        "n": 1,
        "parallel_tool_calls": false,
        "prediction": {"content": "draft", "type": "content"},
        "presence_penalty": -0.5,
        "response_format": {"type": "json_object"},
        "seed": 7,
        "service_tier": "flex",
        "stop": ["END", "STOP"],
        "store": false,
        "temperature": 0.25,
        "tool_choice": "required",
        "tools": [{"function": {"name": "search"}, "type": "function"}],
        "top_logprobs": 3,
        "top_p": 0.75,
        "user": "u1",
        "web_search_options": {},
        "stream": true,
        "stream_options": {"include_usage": false},
        "audio": {"format": "pcm16", "voice": "verse"},
        "modalities": ["text", "audio"]
    })"));
}

// Being set decides whether a key is written, not having content: an empty map gives {} and an
// empty list gives [].
TEST(ChatQueryBody, EmptyMapsAndListsArePresentWhenSet) {
    const ChatQuery query{.model = "m",
                          .logitBias = std::map<QString, qint64>{},
                          .tools = std::vector<ChatCompletionToolParam>{}};
    EXPECT_EQ(bodyOf(query),
              json(R"({"messages":[],"model":"m","logit_bias":{},"tools":[],"stream":false})"));
}

// The two members are independent when written. Stream is left at false here, and stream_options
// still appears.
TEST(ChatQueryBody, StreamOptionsAreWrittenWhateverStreamHolds) {
    ChatQuery query{.model = "m", .streamOptions = ChatStreamOptions{true}};
    EXPECT_EQ(bodyOf(query), json(R"({"messages":[],"model":"m","stream":false,
                                       "stream_options":{"include_usage":true}})"));
}

// Key order depends on the kind of message. System, developer, user and tool messages start with
// content and then role, while the assistant writes its name and role before its content. An empty
// assistant message is just its role, since its content is optional.
TEST(ChatMessageBody, EachKindWritesItsKeysInOrder) {
    using Assistant = Message::AssistantMessageParam;
    const struct {
        // Printed when a row fails, because all rows share one test.
        const char* name;
        Message message;
        // Tool call arguments are a JSON text inside a string, so {"q":"x"} is expected with its
        // quotes escaped and not as a nested object. A null QString as tool content is expected as
        // "" and not as null.
        const char* expected;
    } rows[] = {
        {"system", Message{Message::SystemMessageParam{{QStringLiteral("Be brief.")}}},
         R"({"content":"Be brief.","role":"system"})"},
        {"developerWithName",
         Message{
             Message::DeveloperMessageParam{{QStringLiteral("x")}, Message::Role::developer, "d"}},
         R"({"content":"x","role":"developer","name":"d"})"},
        {"userWithName",
         Message{Message::UserMessageParam{{QStringLiteral("Hi")}, Message::Role::user, "ann"}},
         R"({"content":"Hi","role":"user","name":"ann"})"},
        {"assistantEmpty", Message{Assistant{}}, R"({"role":"assistant"})"},
        {"assistantOnlyToolCalls",
         Message{Assistant{.toolCalls = std::vector{toolCall("c1", "search", R"({"q":"x"})")}}},
         R"({"role":"assistant","tool_calls":[{"id":"c1","function":{"arguments":"{\"q\":\"x\"}","name":"search"},"type":"function"}]})"},
        {"assistantFull",
         Message{Assistant{.content = Message::TextOrRefusalContent{QStringLiteral("Done")},
                           .reasoningContent = "because",
                           .audio = Assistant::Audio{"a1"},
                           .name = "bot",
                           .toolCalls = std::vector<ToolCall>{}}},
         R"({"name":"bot","role":"assistant","content":"Done","reasoning_content":"because","audio":{"id":"a1"},"tool_calls":[]})"},
        {"assistantRefusalParts",
         Message{Assistant{.content =
                               Message::TextOrRefusalContent{
                                   std::vector<Message::TextOrRefusalContent::ContentPart>{
                                       {Message::ContentPartTextParam{"a"}},
                                       {Message::RefusalContent{.refusal = "no"}}}}}},
         R"({"role":"assistant","content":[{"text":"a","type":"text"},{"type":"refusal","refusal":"no"}]})"},
        {"toolWithEmptyText",
         Message{Message::ToolMessageParam{{QString()}, Message::Role::tool, "c1"}},
         R"({"content":"","role":"tool","tool_call_id":"c1"})"},
        {"systemParts",
         Message{Message::SystemMessageParam{
             {std::vector<Message::ContentPartTextParam>{{"a"}, {"b", "custom"}}}}},
         R"({"content":[{"text":"a","type":"text"},{"text":"b","type":"custom"}],"role":"system"})"},
    };
    // EXPECT lets the remaining rows run after one fails.
    for (const auto& row : rows)
        EXPECT_EQ(bodyOf(row.message), json(row.expected)) << row.name;
}

TEST(ChatMessageBody, UserPartsWriteTheirRecords) {
    using Content = Message::UserMessageParam::Content;
    using Image = Message::ContentPartImageParam;
    using Audio = Message::ContentPartAudioParam;
    using File = Message::ContentPartFileParam;
    // Raw bytes become base64, but only images get a data URL around it. The three bytes ff d8 ff
    // fill one base64 group and give "/9j/" without padding; the four bytes of "RIFF" need a
    // second group and give "UklGRg==". An image given by address keeps it unchanged, and a file
    // with nothing set still writes an empty object.
    const Message message{Message::UserMessageParam{Content{std::vector<Content::ContentPart>{
        {Message::ContentPartTextParam{"Look"}},
        {Image{Image::ImageURL::fromImageData(QByteArray("\xff\xd8\xff", 3))}},
        {Image{{"https://example.com/a.png", Image::ImageURL::Detail::low}}},
        {Audio{Audio::InputAudio::fromAudioData("RIFF", Audio::InputAudio::Format::wav)}},
        {File{File::File::fromFileData("%PDF", "a.pdf")}},
        {File{File::File{}}}}}}};
    EXPECT_EQ(bodyOf(message), json(R"({"content":[
        {"text":"Look","type":"text"},
        {"image_url":{"url":"data:image/jpeg;base64,/9j/"},"type":"image_url"},
        {"image_url":{"url":"https://example.com/a.png","detail":"low"},"type":"image_url"},
        {"input_audio":{"data":"UklGRg==","format":"wav"},"type":"input_audio"},
        {"file":{"file_data":"JVBERg==","filename":"a.pdf"},"type":"file"},
        {"file":{},"type":"file"}
    ],"role":"user"})"));
}

// Some base64 encoders wrap their output into lines, which a short sample would not reveal. 4000
// bytes give 5336 characters, long enough for wrapping to show.
TEST(ChatMessageBody, LongImageDataHasNoLineBreaks) {
    const auto url = Message::ContentPartImageParam::ImageURL::fromImageData(QByteArray(4000, 'x'));
    EXPECT_TRUE(url.url.startsWith("data:image/jpeg;base64,"));
    EXPECT_FALSE(url.url.contains('\n'));
}

// The constructor replaces empty arguments with "{}", so the string still parses as a JSON object.
TEST(ChatMessageBody, FunctionCallWithEmptyArgumentsHoldsAnEmptyObject) {
    EXPECT_EQ(ToolCall::FunctionCall("", "f").arguments, "{}");
}

// make() returns nothing when the role lacks a part it needs: a user message needs content, and a
// tool message needs a call ID besides its content. The assistant needs only its role.
TEST(ChatMessage, ConvenienceConstructorFollowsTheRole) {
    using Role = Message::Role;
    EXPECT_FALSE(Message::make(Role::user));
    EXPECT_FALSE(Message::make(Role::tool, QStringLiteral("42")));
    // The call ID is the last argument here, after two optional ones that are passed as unset.
    const auto tool = Message::make(Role::tool, QStringLiteral("42"), QStringLiteral("n"),
                                    std::nullopt, std::nullopt, QStringLiteral("c1"));
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->toolCallId(), QStringLiteral("c1"));
    // The name "n" was passed in but is dropped without an error, as a tool message reports none.
    EXPECT_EQ(tool->name(), std::nullopt);
    const auto assistant = Message::make(Role::assistant);
    ASSERT_TRUE(assistant);
    // With only the role given, the result equals a message built from a default assistant record.
    EXPECT_EQ(*assistant, Message{Message::AssistantMessageParam{}});
    const auto system = Message::make(Role::system, QStringLiteral("s"), QStringLiteral("n"));
    ASSERT_TRUE(system);
    EXPECT_EQ(system->role(), Role::system);
    EXPECT_EQ(system->name(), QStringLiteral("n"));
    // Asking for a part that this kind of message doesn't have gives nullopt and not a failure.
    EXPECT_EQ(system->toolCalls(), std::nullopt);
}

// Equality includes the form a value is held in, not just its text. The same "x" as a system and
// as a developer message differs, and so does "a" as plain text from a list with the single part
// "a".
TEST(ChatMessage, KindsAndContentFormsNeverEqualEachOther) {
    const Message system{Message::SystemMessageParam{{QStringLiteral("x")}}};
    const Message developer{Message::DeveloperMessageParam{{QStringLiteral("x")}}};
    EXPECT_NE(system, developer);
    const Message::TextContent text{QStringLiteral("a")};
    const Message::TextContent parts{std::vector<Message::ContentPartTextParam>{{"a"}}};
    EXPECT_NE(text, parts);
}

// The three fixed choices are written as bare JSON strings, with no object around them. Only a
// named function gives an object, and two of those are equal when their names are.
TEST(ToolChoiceBody, BareStringsAndTheNamedFunctionObject) {
    EXPECT_EQ(bodyOf(ToolChoice::none()), json(R"("none")"));
    EXPECT_EQ(bodyOf(ToolChoice::automatic()), json(R"("auto")"));
    EXPECT_EQ(bodyOf(ToolChoice::required()), json(R"("required")"));
    EXPECT_EQ(bodyOf(ToolChoice::function("search")),
              json(R"({"type":"function","function":{"name":"search"}})"));
    EXPECT_EQ(ToolChoice::function("a"), ToolChoice::function("a"));
    EXPECT_NE(ToolChoice::function("a"), ToolChoice::function("b"));
    EXPECT_NE(ToolChoice::function("a"), ToolChoice::automatic());
}

// The caller gives only the function definition; the outer "type":"function" is added when
// writing. With just a name set, the description, parameters and strict keys are all missing.
TEST(ToolBody, FunctionDefinitionWritesSetMembersInOrder) {
    const AnyJSONSchema parameters({JSONSchemaField::type(JSONSchemaInstanceType::Name::object)});
    const ChatCompletionToolParam full{{"search", "Finds notes", parameters, true}};
    EXPECT_EQ(bodyOf(full), json(R"({"function":{"name":"search","description":"Finds notes",
        "parameters":{"type":"object"},"strict":true},"type":"function"})"));
    // Strict is unset here, so it has no key, which is different from writing false.
    EXPECT_EQ(bodyOf(ChatCompletionToolParam{{"f"}}),
              json(R"({"function":{"name":"f"},"type":"function"})"));
}

// Several options come in more than one form, and the form given decides the JSON: one stop word
// is a bare string, a list of them is an array, and an empty list stays [].
TEST(RequestOptionsBody, StopEffortPredictionAndWebSearchForms) {
    using Effort = ChatReasoningEffort;
    using Location = ChatWebSearchOptions::UserLocation;
    using Static = ChatPredictedOutputConfig::StaticContent;
    EXPECT_EQ(bodyOf(ChatStop{QStringLiteral("END")}), json(R"("END")"));
    EXPECT_EQ(bodyOf(ChatStop{std::vector<QString>{}}), json("[]"));
    // A free string for the effort is written exactly as given, so "Low" keeps its capital.
    EXPECT_EQ(bodyOf(Effort{QStringLiteral("Low")}), json(R"("Low")"));
    EXPECT_EQ(bodyOf(Effort{QStringLiteral("low")}), json(R"("low")"));
    // An effort given as a string stays distinct from the enumerated level, even when the spelling
    // matches its name.
    EXPECT_NE(Effort{QStringLiteral("low")}, Effort{Effort::Level::low});
    EXPECT_EQ(bodyOf(ChatPredictedOutputConfig{
                  {Static{{std::vector<Static::ContentPart>{{"a", "text"}}}, "content"}}}),
              json(R"({"content":[{"text":"a","type":"text"}],"type":"content"})"));
    EXPECT_EQ(bodyOf(ChatWebSearchOptions{.searchContextSize =
                                              ChatWebSearchOptions::SearchContextSize::medium}),
              json(R"({"search_context_size":"medium"})"));
    // A location with no details still writes its fixed type and an empty approximate object.
    EXPECT_EQ(bodyOf(ChatWebSearchOptions{.userLocation = Location{}}),
              json(R"({"user_location":{"type":"approximate","approximate":{}}})"));
    EXPECT_EQ(bodyOf(ChatWebSearchOptions{
                  .userLocation =
                      Location{.approximate = {.country = "DE", .timezone = "Europe/Berlin"}}}),
              json(R"({"user_location":{"type":"approximate",
                       "approximate":{"country":"DE","timezone":"Europe/Berlin"}}})"));
}

// A schema name given by the caller is written as it stands: "my answer!" keeps its space and
// exclamation mark. Only formats derived from a C++ type have their names cleaned, as the
// structured output tests show.
TEST(ResponseFormatBody, FixedAndGivenSchemaForms) {
    using Format = ChatResponseFormat;
    EXPECT_EQ(bodyOf(Format::text()), json(R"({"type":"text"})"));
    EXPECT_EQ(bodyOf(Format::jsonObject()), json(R"({"type":"json_object"})"));
    EXPECT_EQ(bodyOf(Format::jsonSchema({"my answer!"})),
              json(R"({"type":"json_schema","json_schema":{"name":"my answer!"}})"));
    // All four members are set, so strict is written even though it is false.
    const Format options = Format::jsonSchema(
        {"a", "d", AnyJSONSchema({JSONSchemaField::type(JSONSchemaInstanceType::Name::string)}),
         false});
    EXPECT_EQ(bodyOf(options), json(R"({"type":"json_schema","json_schema":
        {"name":"a","description":"d","schema":{"type":"string"},"strict":false}})"));
    EXPECT_EQ(options, options);
    // A dynamic format takes its schema as a free-form value, which lands under the schema key
    // unchanged. Neither description nor strict is written for it.
    const Format dynamic = Format::dynamicJsonSchema(Format::DynamicJSONSchema::make(
        "dyn", wire::FreeFormValue(wire::FreeFormObject{{"type", "object"}})));
    EXPECT_EQ(
        bodyOf(dynamic),
        json(R"({"type":"json_schema","json_schema":{"name":"dyn","schema":{"type":"object"}}})"));
}

// The written text decides equality, not the C++ type behind it. The free-form object and the
// AnyJSONSchema both write a then b, so they are equal; listing b first changes the text and makes
// them differ.
TEST(ResponseFormatEquality, DynamicSchemasCompareByTheirWrittenText) {
    using Dynamic = ChatResponseFormat::DynamicJSONSchema;
    const auto object = wire::FreeFormValue(wire::FreeFormObject{{"a", 1}, {"b", 2}});
    const auto reordered = wire::FreeFormValue(wire::FreeFormObject{{"b", 2}, {"a", 1}});
    const auto schema = AnyJSONSchema(wire::FreeFormObject{{"a", 1}, {"b", 2}});
    EXPECT_EQ(Dynamic::make("n", object), Dynamic::make("n", schema));
    EXPECT_NE(Dynamic::make("n", object), Dynamic::make("n", reordered));
    EXPECT_NE(Dynamic::make("n", object), Dynamic::make("m", object));

    // JSON has no form for NaN or infinity, so neither schema has a written text. Two such schemas
    // count as equal, and both differ from one that can be written.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Dynamic::make("n", nan), Dynamic::make("n", std::numeric_limits<double>::infinity()));
    EXPECT_NE(Dynamic::make("n", nan), Dynamic::make("n", object));
}

// A schema deep inside the query that can't be written gives an error for the whole request, not a
// body with the key left out.
TEST(ResponseFormatBody, SchemaThatCannotBeWrittenFailsTheRequest) {
    const ChatQuery query{.model = "m",
                          .responseFormat = ChatResponseFormat::dynamicJsonSchema(
                              ChatResponseFormat::DynamicJSONSchema::make(
                                  "n", std::numeric_limits<double>::quiet_NaN()))};
    // Encoded directly, because bodyOf would record the expected error as a test failure.
    const auto body = wire::encode(query);
    ASSERT_FALSE(body);
    // The path runs from the query down and uses the JSON keys, not the C++ member names.
    EXPECT_EQ(body.error().pathText(), "response_format.json_schema.schema");
}

} // namespace
} // namespace quillmar::test
