/*
 * Runs the JSON fixtures for the request, result and stream event types of the responses
 * namespace. A registry maps the type name in a fixture to a C++ type; each loaded fixture becomes
 * one parameterised test that goes through the shared runner and then through the decode-back
 * check.
 */
#include "llm/responses/CreateModelResponseQuery.h"
#include "llm/responses/ResponseStreamEvent.h"
#include "llm/schemas/FixtureRoundTrip.h"
#include "llm/wire/harness/FixtureCase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillmar::wire::test {
namespace {

using namespace quillmar::responses;
using Event = ResponseStreamEvent;

// Built on first use and then shared by the tests, so the returned reference stays valid while
// they run.
const FixtureTypes& responseTypes() {
    static const FixtureTypes types = [] {
        FixtureTypes t;
        // The string is what a fixture's "type" has to match. Nested event types are registered
        // without their Event prefix, and Event itself under its full name.
        t.add<CreateModelResponseQuery>("CreateModelResponseQuery")
            .add<GetModelResponseQuery>("GetModelResponseQuery")
            .add<DeleteModelResponseQuery>("DeleteModelResponseQuery")
            .add<DeleteModelResponseResult>("DeleteModelResponseResult")
            .add<EasyInputMessage>("EasyInputMessage")
            .add<InputImage>("InputImage")
            .add<InputContent>("InputContent")
            .add<InputItem>("InputItem")
            .add<Tool>("Tool")
            .add<ResponseObject>("ResponseObject")
            .add<OutputItem>("OutputItem")
            .add<ResponseEvent>("ResponseEvent")
            .add<ResponseOutputItemAddedEvent>("ResponseOutputItemAddedEvent")
            .add<ResponseOutputItemDoneEvent>("ResponseOutputItemDoneEvent")
            .add<Event::OutputItemEvent>("OutputItemEvent")
            .add<Event::ContentPartEvent>("ContentPartEvent")
            .add<Event::OutputTextEvent>("OutputTextEvent")
            .add<Event::AudioEvent>("AudioEvent")
            .add<Event::AudioTranscriptEvent>("AudioTranscriptEvent")
            .add<Event::CodeInterpreterCallEvent>("CodeInterpreterCallEvent")
            .add<Event::FileSearchCallEvent>("FileSearchCallEvent")
            .add<Event::FunctionCallArgumentsEvent>("FunctionCallArgumentsEvent")
            .add<Event::RefusalEvent>("RefusalEvent")
            .add<Event::WebSearchCallEvent>("WebSearchCallEvent")
            .add<Event>("ResponseStreamEvent");
        return t;
    }();
    return types;
}

class ResponseFixtures : public testing::TestWithParam<FixtureCase> {};

TEST_P(ResponseFixtures, Case) {
    QStringList failures = runFixtureCase(responseTypes(), GetParam());
    // The second check skips unknown types and failed first decodes without a message, so it
    // relies on the runner having reported them.
    if (failures.isEmpty())
        failures = checkDecodesBackEqual(responseTypes(), GetParam());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

// The names become the last part of the test name, as in Responses/ResponseFixtures.Case/name, so
// GoogleTest needs them to be unique.
INSTANTIATE_TEST_SUITE_P(Responses, ResponseFixtures,
                         testing::ValuesIn(loadFixtureCases(
                             quillmar::test::testDataPath(QStringLiteral("fixtures/responses")))),
                         [](const auto& info) { return fixtureCaseName(info.param); });

} // namespace
} // namespace quillmar::wire::test
