/*
 * Checks how server-sent response events are decoded into ResponseStreamEvent and written back. A
 * scripted stream is fed through both entry points, by event name and by object alone, and the
 * text, citations, calls and reasoning are gathered from it as a reader would. Other tests cover
 * events that have no case, one completed response decoded both as the generated schema and as the
 * application's own record, the keyed form in which events are encoded, and a field that
 * distinguishes absent, null and set.
 */
#include "llm/responses/ResponseStreamEvent.h"
#include "llm/wire/Wire.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillmar::responses {
namespace {

namespace S = Components::Schemas;
using Event = ResponseStreamEvent;
using Json = nlohmann::ordered_json;

// A file that cannot be opened is recorded by name, and parsing the empty text then throws, which
// ends the test as a failure.
Json readFixture(const char* name) {
    QFile file(
        quillmar::test::testDataPath(QStringLiteral("fixtures/%1").arg(QLatin1String(name))));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return Json::parse(file.readAll().toStdString());
}

QByteArray bytes(const Json& json) {
    return QByteArray::fromStdString(json.dump());
}

// "outputText.delta": the case and, for a nested enumeration, its sub-case,
// read off the keyed form.
std::string casePath(const Event& event) {
    Json keyed;
    // encodeJson returns an error if there is one, so an empty optional means success.
    EXPECT_FALSE(wire::encodeJson(event, keyed).has_value());
    const auto top = keyed.begin();
    std::string path = top.key();
    const Json& payload = top.value()["_0"];
    // A sub-case shows as an object with a single key that is not "type", whereas an event payload
    // carries its type. {"outputText":{"_0":{"delta":{"_0":{"type":...}}}}} therefore gives
    // outputText.delta. The same rule is applied once more below for a third level.
    const bool nested = payload.size() == 1 && !payload.contains("type");
    if (nested) {
        path += "." + payload.begin().key();
        const Json& inner = payload.begin().value()["_0"];
        if (inner.size() == 1 && !inner.contains("type"))
            path += "." + inner.begin().key();
    }
    return path;
}

TEST(StreamEvents, ScriptedStreamMapsOntoTheCasesInOrder) {
    const Json script = readFixture("stream.json");
    // Keeps a shortened or empty script from passing simply because the loop has little to do.
    ASSERT_GE(script.size(), 20u);
    QString text;
    std::vector<S::FunctionToolCall> calls;
    std::vector<S::ReasoningItem> reasoning;
    std::vector<QString> citations;
    // Each step gives the event name, its data and the case path expected for it.
    for (const Json& step : script) {
        const QString name = QString::fromStdString(step["event"].get<std::string>());
        const auto event = Event::fromNamedEvent(name, bytes(step["data"]));
        ASSERT_TRUE(event.has_value()) << name.toStdString();
        EXPECT_EQ(casePath(*event), step["expect"].get<std::string>()) << name.toStdString();

        // The object alone gives the same event.
        const auto fromObject = Event::fromEventObject(bytes(step["data"]));
        ASSERT_TRUE(fromObject.has_value()) << name.toStdString();
        EXPECT_TRUE(*fromObject == *event) << name.toStdString();

        // What the chat reads of the stream.
        if (const auto* output = std::get_if<Event::OutputTextEvent>(&event->value)) {
            // The deltas are joined in stream order, so the final text also checks that none is
            // lost or repeated.
            if (const auto* delta = std::get_if<S::ResponseTextDeltaEvent>(&output->value))
                text += delta->delta;
            // std::get throws if the annotation is not a URL citation, which fails the test.
            if (const auto* added =
                    std::get_if<S::ResponseTextAnnotationDeltaEvent>(&output->value))
                citations.push_back(std::get<S::UrlCitationBody>(added->annotation.value).url);
        }
        if (const auto* item = std::get_if<Event::OutputItemEvent>(&event->value)) {
            // Only finished items are collected. An item is also announced by an added event, and
            // counting both would list the same call twice.
            if (const auto* done = std::get_if<ResponseOutputItemDoneEvent>(&item->value)) {
                if (const auto* call = std::get_if<S::FunctionToolCall>(&done->item.value))
                    calls.push_back(*call);
                if (const auto* thought = std::get_if<S::ReasoningItem>(&done->item.value))
                    reasoning.push_back(*thought);
            }
        }
    }
    EXPECT_EQ(text, "It is 22 degrees.");
    EXPECT_EQ(citations, std::vector<QString>{"https://weather.example/paris"});
    // Has to stop the test on a mismatch, because the next lines index the first element.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].callId, "call_1");
    EXPECT_EQ(calls[0].name, "create_note");
    EXPECT_EQ(calls[0].arguments, R"({"title":"Paris"})");
    ASSERT_EQ(reasoning.size(), 1u);
    EXPECT_EQ(reasoning[0].id, "rs_1");
}

TEST(StreamEvents, EventWithoutACaseIsUnknown) {
    const QByteArray summary =
        R"({"type":"response.reasoning_summary_text.delta","item_id":"r","output_index":0,"summary_index":0,"delta":"x"})";
    // The same data is sent under two names, and the error reports the name that was passed in.
    // For "response.queued" that differs from the type inside the data, so the name is what
    // decides here.
    for (const char* name : {"response.reasoning_summary_text.delta", "response.queued"}) {
        const auto byName = Event::fromNamedEvent(QString::fromLatin1(name), summary);
        ASSERT_FALSE(byName.has_value());
        const auto* error = std::get_if<ResponseStreamEventDecodingError>(&byName.error());
        ASSERT_NE(error, nullptr);
        const auto* unknown =
            std::get_if<ResponseStreamEventDecodingError::UnknownEventType>(&error->value);
        ASSERT_NE(unknown, nullptr);
        EXPECT_EQ(unknown->type, QLatin1String(name));
    }

    // Without a name the data is first decoded as the generated union. That succeeds for this
    // event, so the error carries the decoded value, with alternative 27 filled and 32 empty.
    const auto byObject = Event::fromEventObject(summary);
    ASSERT_FALSE(byObject.has_value());
    const auto& error = std::get<ResponseStreamEventDecodingError>(byObject.error());
    const auto& unknown = std::get<ResponseStreamEventDecodingError::UnknownEvent>(error.value);
    EXPECT_TRUE(unknown.event.value27.has_value());
    EXPECT_FALSE(unknown.event.value32.has_value());

    // This object fits no alternative of the union, so the failure is a plain decoding error
    // rather than an unknown event. The expected 36 underlying errors depend on the union's schema
    // and may need adjusting when that changes.
    const auto noEvent = Event::fromEventObject(QByteArray(R"({"type":"response.queued"})"));
    ASSERT_FALSE(noEvent.has_value());
    const auto& union_ = std::get<wire::DecodingError>(noEvent.error());
    EXPECT_EQ(union_.debugDescription, "The anyOf structure did not decode into any child schema.");
    EXPECT_EQ(union_.underlyingErrors.size(), 36u);
}

// Decodes the same bytes twice. The schema type keeps alternatives in numbered optional members,
// while the application record uses variants and plain strings, so the two halves check the same
// facts in different shapes.
TEST(StreamEvents, CompletedResponseDecodesAsTheSchemaAndAsTheApplicationRecord) {
    const QByteArray data = bytes(readFixture("response-completed.json"));

    const auto schema = wire::decode<S::ResponseCompletedEvent>(data);
    ASSERT_TRUE(schema.has_value()) << schema.error().debugText().toStdString();
    const S::Response& generated = schema->response;
    // The schema holds the time as a floating-point number; the application record below compares
    // it as an integer.
    EXPECT_EQ(generated.value3.createdAt, 1756315696.0);
    EXPECT_EQ(generated.value3.status, S::Response::Value3Payload::StatusPayload::completed);
    EXPECT_EQ(generated.value1.serviceTier, S::ServiceTier::_default);
    EXPECT_EQ(generated.value1.metadata->additionalProperties.at("chat"), "3F2A");
    EXPECT_EQ(generated.value2.model->value1->value2,
              S::ModelIdsShared::Value2Payload::gpt4_120250414);
    ASSERT_EQ(generated.value3.output.size(), 4u);
    // The members are numbered from 1 and the variant indexes below from 0: value6, value4 and
    // value1 here correspond to indexes 5, 3 and 0 in the record's output.
    EXPECT_TRUE(generated.value3.output[0].value6.has_value());
    EXPECT_TRUE(generated.value3.output[1].value4.has_value());
    const auto& message = generated.value3.output[2].value1;
    ASSERT_TRUE(message.has_value());
    const auto& outputText = std::get<S::OutputTextContent>(message->content.at(0).value);
    EXPECT_EQ(std::get<S::UrlCitationBody>(outputText.annotations.at(0).value).startIndex, 27);
    EXPECT_EQ(generated.value3.output[3].value3->callId, "call_Xy12");
    EXPECT_EQ(generated.value3.usage->outputTokensDetails.reasoningTokens, 64);
    ASSERT_EQ(generated.value2.tools->size(), 2u);
    const auto& webSearch = std::get<S::WebSearchPreviewTool>(generated.value2.tools->at(0).value);
    EXPECT_TRUE(webSearch.userLocation->value1.has_value());
    EXPECT_TRUE(std::holds_alternative<S::FunctionTool>(generated.value2.tools->at(1).value));
    EXPECT_TRUE(std::holds_alternative<S::ToolChoiceOptions>(generated.value2.toolChoice->value));
    EXPECT_TRUE(
        std::holds_alternative<S::ResponseFormatText>(generated.value2.text->format->value));

    const auto event = Event::fromNamedEvent(QStringLiteral("response.completed"), data);
    ASSERT_TRUE(event.has_value());
    ASSERT_EQ(event->kind(), Event::Case::completed);
    // Reads the alternative by position, which the kind check above has just confirmed, so
    // reordering the event's variant would break this line.
    const ResponseEvent& envelope = std::get<2>(event->value);
    EXPECT_EQ(envelope.type, "response.completed");
    const ResponseObject& response = envelope.response;
    EXPECT_EQ(response.createdAt, 1756315696);
    EXPECT_EQ(response.status, "completed");
    EXPECT_EQ(response.model, "gpt-4.1-2025-04-14");
    EXPECT_EQ(response.metadata.additionalProperties.at("chat"), "3F2A");
    EXPECT_FALSE(response.incompleteDetails.has_value());
    ASSERT_EQ(response.output.size(), 4u);
    EXPECT_EQ(response.output[0].value.index(), 5u);
    EXPECT_EQ(response.output[1].value.index(), 3u);
    EXPECT_EQ(response.output[2].value.index(), 0u);
    EXPECT_EQ(std::get<S::FunctionToolCall>(response.output[3].value).name, "create_note");
    ASSERT_EQ(response.tools.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<S::WebSearchPreviewTool>(response.tools[0].value));
    const auto& function = std::get<FunctionTool>(response.tools[1].value);
    EXPECT_EQ(function.type, "function");
    EXPECT_FALSE(function.strict);
    EXPECT_EQ(response.usage->inputTokensDetails.cachedTokens, 128);
    EXPECT_EQ(response.truncation, "disabled");
    EXPECT_TRUE(std::holds_alternative<S::ToolChoiceOptions>(response.toolChoice.value));

    // The same object with another lifecycle type is another case.
    Json created = readFixture("response-completed.json");
    // Only the type changes and the response stays the same, so the inequality below comes from
    // the case and envelope type alone. Rebuilding the event from the earlier response and the new
    // type then gives an equal value.
    created["type"] = "response.created";
    const auto createdEvent = Event::fromEventObject(bytes(created));
    ASSERT_TRUE(createdEvent.has_value());
    EXPECT_EQ(createdEvent->kind(), Event::Case::created);
    EXPECT_FALSE(*createdEvent == *event);
    EXPECT_TRUE(*createdEvent == Event::lifecycle(Event::Case::created,
                                                  ResponseEvent{"response.created", response}));
}

// Each enumeration level adds a case name and a "_0" wrapper. The text event has two levels,
// outputText and done, while the error event further down has one.
TEST(StreamEvents, CasesAreWrittenInTheKeyedForm) {
    // The indexes are not set, but they are written as 0, unlike optional fields, which are left
    // out.
    const S::ResponseTextDoneEvent done{.itemId = "m", .text = "Hi"};
    const Event event{Event::OutputTextEvent{done}};
    EXPECT_EQ(
        wire::encode(event).value(),
        R"({"outputText":{"_0":{"done":{"_0":{"type":"response.output_text.done","item_id":"m","output_index":0,"content_index":0,"text":"Hi"}}}}})");
    EXPECT_EQ(
        std::get<Event::OutputTextEvent>(event.value).description(),
        R"(OutputTextEvent.done(done: ResponseTextDoneEvent(itemId: "m", outputIndex: 0, contentIndex: 0, text: "Hi")))");

    const Event error{S::ResponseErrorEvent{.message = QStringLiteral("m")}};
    EXPECT_EQ(wire::encode(error).value(), R"({"error":{"_0":{"type":"error","message":"m"}}})");
}

// An unset optional leaves the key out, a present IncompleteDetails without details is written as
// null, and one with details is written as an object.
TEST(StreamEvents, IncompleteDetailsKeepThreeStates) {
    ResponseObject response{.id = "r", .status = "incomplete"};
    // Captures the response by reference, so each call encodes its current state.
    const auto written = [&response] {
        Json json;
        EXPECT_FALSE(wire::encodeJson(response, json).has_value());
        return json.contains("incomplete_details") ? json["incomplete_details"].dump()
                                                   : std::string("absent");
    };
    EXPECT_EQ(written(), "absent");
    response.incompleteDetails = IncompleteDetails{};
    EXPECT_EQ(written(), "null");
    // emplace() creates the details and returns a reference to them, so the reason is set on the
    // stored object.
    response.incompleteDetails->details.emplace().reason =
        S::Response::Value3Payload::IncompleteDetailsPayload::ReasonPayload::maxOutputTokens;
    EXPECT_EQ(written(), R"({"reason":"max_output_tokens"})");
}

} // namespace
} // namespace quillmar::responses
