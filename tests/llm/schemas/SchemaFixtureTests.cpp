/*
 * Runs the JSON fixtures for the types in Components::Schemas. Each fixture names a type, which is
 * looked up in the registry built by schemaTypes, and becomes one parameterised test. The shared
 * runner handles the case first; if it reports nothing, the value is encoded, decoded again and
 * compared with the first one by equality and by hash. Both steps return lists of messages, and a
 * test passes when the resulting list is empty.
 */
#include "llm/schemas/FixtureRoundTrip.h"
#include "llm/schemas/ResponseStreamEvent.h"
#include "llm/wire/harness/FixtureCase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillmar::wire::test {
namespace {

using namespace quillmar::Components::Schemas;

// Holds the registry as a function-local static: it is built the first time a test asks for it,
// C++ guarantees that this happens once even with several threads, and later calls return a
// reference to the same object. Building it lazily also avoids depending on the initialization
// order of statics in other source files.
const FixtureTypes& schemaTypes() {
    // A lambda that is called at once, so that a constant can be filled step by step. The registry
    // is const from here on, and types cannot be added later by a test.
    static const FixtureTypes types = [] {
        FixtureTypes t;
        // The string has to equal the "type" of the fixtures, so renaming a C++ type does not
        // require touching fixtures as long as its string stays. Leading underscores are part of
        // the name, as in _Type and _Error. Some names, such as Tool, InputItem and
        // ResponseStreamEvent, are also registered for the responses fixtures; there they are
        // looked up through the responses namespace, and the separate registries keep the two sets
        // apart. A new schema type needs an entry here before a fixture can name it.
        t.add<Click>("Click")
            .add<DoubleClick>("DoubleClick")
            .add<Coordinate>("Coordinate")
            .add<Drag>("Drag")
            .add<KeyPress>("KeyPress")
            .add<Move>("Move")
            .add<Screenshot>("Screenshot")
            .add<Scroll>("Scroll")
            .add<_Type>("_Type")
            .add<Wait>("Wait")
            .add<ComputerAction>("ComputerAction")
            .add<ComputerScreenshotImage>("ComputerScreenshotImage")
            .add<ComputerToolCallSafetyCheck>("ComputerToolCallSafetyCheck")
            .add<ComputerToolCall>("ComputerToolCall")
            .add<ComputerToolCallOutput>("ComputerToolCallOutput")
            .add<ComputerToolCallOutputResource>("ComputerToolCallOutputResource")
            .add<InputTextContent>("InputTextContent")
            .add<InputImageContent>("InputImageContent")
            .add<InputFileContent>("InputFileContent")
            .add<InputContent>("InputContent")
            .add<FileCitationBody>("FileCitationBody")
            .add<UrlCitationBody>("UrlCitationBody")
            .add<FilePath>("FilePath")
            .add<Annotation>("Annotation")
            .add<OutputTextContent>("OutputTextContent")
            .add<RefusalContent>("RefusalContent")
            .add<OutputContent>("OutputContent")
            .add<ComparisonFilter>("ComparisonFilter")
            .add<CompoundFilter>("CompoundFilter")
            .add<Filters>("Filters")
            .add<VectorStoreFileAttributes>("VectorStoreFileAttributes")
            .add<FunctionCallOutputItemParam>("FunctionCallOutputItemParam")
            .add<ComputerCallSafetyCheckParam>("ComputerCallSafetyCheckParam")
            .add<ComputerCallOutputItemParam>("ComputerCallOutputItemParam")
            .add<ItemReferenceParam>("ItemReferenceParam")
            .add<EasyInputMessage>("EasyInputMessage")
            .add<InputMessage>("InputMessage")
            .add<InputMessageResource>("InputMessageResource")
            .add<OutputMessage>("OutputMessage")
            .add<Item>("Item")
            .add<ItemResource>("ItemResource")
            .add<InputItem>("InputItem")
            .add<OutputItem>("OutputItem")
            .add<ModelIdsShared>("ModelIdsShared")
            .add<ModelIdsResponses>("ModelIdsResponses")
            .add<ResponseError>("ResponseError")
            .add<ResponseUsage>("ResponseUsage")
            .add<Response>("Response")
            .add<_Error>("_Error")
            .add<ResponseItemList>("ResponseItemList")
            .add<Metadata>("Metadata")
            .add<Reasoning>("Reasoning")
            .add<ModelResponseProperties>("ModelResponseProperties")
            .add<ResponseFormatText>("ResponseFormatText")
            .add<ResponseFormatJsonObject>("ResponseFormatJsonObject")
            .add<ResponseFormatJsonSchemaSchema>("ResponseFormatJsonSchemaSchema")
            .add<TextResponseFormatJsonSchema>("TextResponseFormatJsonSchema")
            .add<TextResponseFormatConfiguration>("TextResponseFormatConfiguration")
            .add<ToolChoiceTypes>("ToolChoiceTypes")
            .add<ToolChoiceFunction>("ToolChoiceFunction")
            .add<ResponseProperties>("ResponseProperties")
            .add<CreateModelResponseProperties>("CreateModelResponseProperties")
            .add<CreateResponse>("CreateResponse")
            .add<ResponseStreamEvent>("ResponseStreamEvent")
            .add<ResponseCreatedEvent>("ResponseCreatedEvent")
            .add<ResponseInProgressEvent>("ResponseInProgressEvent")
            .add<ResponseCompletedEvent>("ResponseCompletedEvent")
            .add<ResponseFailedEvent>("ResponseFailedEvent")
            .add<ResponseIncompleteEvent>("ResponseIncompleteEvent")
            .add<ErrorEvent>("ErrorEvent")
            .add<ResponseErrorEvent>("ResponseErrorEvent")
            .add<ResponseOutputItemAddedEvent>("ResponseOutputItemAddedEvent")
            .add<ResponseOutputItemDoneEvent>("ResponseOutputItemDoneEvent")
            .add<ResponseContentPartAddedEvent>("ResponseContentPartAddedEvent")
            .add<ResponseContentPartDoneEvent>("ResponseContentPartDoneEvent")
            .add<ResponseTextDeltaEvent>("ResponseTextDeltaEvent")
            .add<ResponseTextAnnotationDeltaEvent>("ResponseTextAnnotationDeltaEvent")
            .add<ResponseTextDoneEvent>("ResponseTextDoneEvent")
            .add<ResponseRefusalDeltaEvent>("ResponseRefusalDeltaEvent")
            .add<ResponseRefusalDoneEvent>("ResponseRefusalDoneEvent")
            .add<ResponseFunctionCallArgumentsDeltaEvent>("ResponseFunctionCallArgumentsDeltaEvent")
            .add<ResponseFunctionCallArgumentsDoneEvent>("ResponseFunctionCallArgumentsDoneEvent")
            .add<FunctionToolCall>("FunctionToolCall")
            .add<FunctionToolCallOutput>("FunctionToolCallOutput")
            .add<FunctionToolCallResource>("FunctionToolCallResource")
            .add<FunctionToolCallOutputResource>("FunctionToolCallOutputResource")
            .add<FileSearchToolCall>("FileSearchToolCall")
            .add<WebSearchToolCall>("WebSearchToolCall")
            .add<CodeInterpreterTextOutput>("CodeInterpreterTextOutput")
            .add<CodeInterpreterFileOutput>("CodeInterpreterFileOutput")
            .add<CodeInterpreterToolOutput>("CodeInterpreterToolOutput")
            .add<CodeInterpreterToolCall>("CodeInterpreterToolCall")
            .add<ReasoningItem>("ReasoningItem")
            .add<ResponseAudioDeltaEvent>("ResponseAudioDeltaEvent")
            .add<ResponseAudioDoneEvent>("ResponseAudioDoneEvent")
            .add<ResponseAudioTranscriptDeltaEvent>("ResponseAudioTranscriptDeltaEvent")
            .add<ResponseAudioTranscriptDoneEvent>("ResponseAudioTranscriptDoneEvent")
            .add<ResponseCodeInterpreterCallCodeDeltaEvent>(
                "ResponseCodeInterpreterCallCodeDeltaEvent")
            .add<ResponseCodeInterpreterCallCodeDoneEvent>(
                "ResponseCodeInterpreterCallCodeDoneEvent")
            .add<ResponseCodeInterpreterCallInProgressEvent>(
                "ResponseCodeInterpreterCallInProgressEvent")
            .add<ResponseCodeInterpreterCallInterpretingEvent>(
                "ResponseCodeInterpreterCallInterpretingEvent")
            .add<ResponseCodeInterpreterCallCompletedEvent>(
                "ResponseCodeInterpreterCallCompletedEvent")
            .add<ResponseFileSearchCallInProgressEvent>("ResponseFileSearchCallInProgressEvent")
            .add<ResponseFileSearchCallSearchingEvent>("ResponseFileSearchCallSearchingEvent")
            .add<ResponseFileSearchCallCompletedEvent>("ResponseFileSearchCallCompletedEvent")
            .add<ResponseWebSearchCallInProgressEvent>("ResponseWebSearchCallInProgressEvent")
            .add<ResponseWebSearchCallSearchingEvent>("ResponseWebSearchCallSearchingEvent")
            .add<ResponseWebSearchCallCompletedEvent>("ResponseWebSearchCallCompletedEvent")
            .add<ResponseReasoningSummaryPartAddedEvent>("ResponseReasoningSummaryPartAddedEvent")
            .add<ResponseReasoningSummaryPartDoneEvent>("ResponseReasoningSummaryPartDoneEvent")
            .add<ResponseReasoningSummaryTextDeltaEvent>("ResponseReasoningSummaryTextDeltaEvent")
            .add<ResponseReasoningSummaryTextDoneEvent>("ResponseReasoningSummaryTextDoneEvent")
            .add<RankingOptions>("RankingOptions")
            .add<FileSearchTool>("FileSearchTool")
            .add<FunctionTool>("FunctionTool")
            .add<ApproximateLocation>("ApproximateLocation")
            .add<WebSearchPreviewTool>("WebSearchPreviewTool")
            .add<ComputerUsePreviewTool>("ComputerUsePreviewTool")
            .add<Tool>("Tool")
            .add<WebSearchLocation>("WebSearchLocation");
        // The result of the chain above is dropped and t itself is returned, so this relies on add
        // changing t in place.
        return t;
    }();
    return types;
}

// Each case runs the shared checks, then decodes the value's own output again
// (unless the case says the form does not read back).
class SchemaFixtures : public testing::TestWithParam<FixtureCase> {};

// The body is the same for every fixture, and GetParam() supplies the one under test. A failing
// fixture does not stop the others, since each is a test of its own.
TEST_P(SchemaFixtures, Case) {
    // Goes first because the second check stays silent about an unknown type, a first decode that
    // fails or an encoding that fails. Only this call can report those.
    QStringList failures = runFixtureCase(schemaTypes(), GetParam());
    // The second check decodes the input, encodes the value and decodes that output into a second
    // object. It returns at the first difference: output that does not decode, then an unequal
    // value, then an unequal hash. The hashes are compared only for equal values, which have to
    // hash alike. Cases that expect an error are skipped, as they have no value to write.
    if (failures.isEmpty())
        failures = checkDecodesBackEqual(schemaTypes(), GetParam());
    // Messages are joined one per line, so a failing test shows them all together.
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

// The fixtures are loaded when GoogleTest sets up the parameterised tests, before a test body
// runs. A single one can be selected with a filter such as Schemas/SchemaFixtures.Case/name, where
// the last part comes from fixtureCaseName.
INSTANTIATE_TEST_SUITE_P(Schemas, SchemaFixtures,
                         testing::ValuesIn(loadFixtureCases(
                             quillmar::test::testDataPath(QStringLiteral("fixtures/schemas")))),
                         [](const auto& info) { return fixtureCaseName(info.param); });

} // namespace
} // namespace quillmar::wire::test
