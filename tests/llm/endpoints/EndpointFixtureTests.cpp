/*
 * Runs the fixture cases found under fixtures/endpoints as separate parameterised tests of the
 * endpoint query and result types. Cases are loaded from disk while the suite is being registered,
 * and each one then goes to the shared fixture runner together with a table that maps type names
 * to C++ types. The runner hands back a list of failure messages, and an empty list means the case
 * passed.
 */
#include "llm/endpoints/AssistantsQuery.h"
#include "llm/endpoints/AudioSpeechQuery.h"
#include "llm/endpoints/AudioTranscriptionQuery.h"
#include "llm/endpoints/EmbeddingsQuery.h"
#include "llm/endpoints/FilesQuery.h"
#include "llm/endpoints/ImagesQuery.h"
#include "llm/endpoints/ModerationsQuery.h"
#include "llm/endpoints/RunResult.h"
#include "llm/endpoints/ThreadsQuery.h"
#include "llm/wire/harness/FixtureCase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

using wire::test::FixtureCase;
using wire::test::FixtureTypes;

const FixtureTypes& endpointTypes() {
    // Built by the lambda on the first call and then shared by each later case, so the returned
    // reference stays valid for the rest of the run.
    static const FixtureTypes types = [] {
        using Content = ThreadsMessagesResult::ThreadsMessage::ThreadsMessageContent;
        FixtureTypes t;
        // The string is the key a type is registered under, and it need not match the C++
        // spelling: nested types go in under their short names, such as "Image" for
        // ImagesResult::Image. Renaming a C++ type therefore leaves its key unchanged unless the
        // string is edited too.
        t.add<AssistantsTool>("AssistantsTool")
            .add<FunctionDeclaration>("FunctionDeclaration")
            .add<ToolResources>("ToolResources")
            .add<AssistantsQuery>("AssistantsQuery")
            .add<AssistantResult>("AssistantResult")
            .add<AssistantsResult>("AssistantsResult")
            .add<MessageQuery>("MessageQuery")
            .add<ThreadRunQuery>("ThreadRunQuery")
            .add<ThreadsResult>("ThreadsResult")
            .add<ThreadAddMessageResult>("ThreadAddMessageResult")
            .add<ThreadsMessagesResult>("ThreadsMessagesResult")
            .add<Content>("ThreadsMessageContent")
            .add<RunResult>("RunResult")
            .add<RunRetrieveQuery>("RunRetrieveQuery")
            .add<RunRetrieveStepsResult>("RunRetrieveStepsResult")
            .add<RunsQuery>("RunsQuery")
            .add<RunToolOutputsQuery>("RunToolOutputsQuery")
            .add<FilesQuery>("FilesQuery")
            .add<FilesResult>("FilesResult")
            .add<ImagesQuery>("ImagesQuery")
            .add<ImagesQuery::InputImage>("InputImage")
            .add<ImagesResult>("ImagesResult")
            .add<ImagesResult::Image>("Image")
            .add<AudioSpeechQuery>("AudioSpeechQuery")
            .add<AudioSpeechResult>("AudioSpeechResult")
            .add<AudioTranscriptionQuery>("AudioTranscriptionQuery")
            .add<AudioTranscriptionResult>("AudioTranscriptionResult")
            .add<AudioTranscriptionStreamResult>("AudioTranscriptionStreamResult")
            .add<AudioTranslationResult>("AudioTranslationResult")
            .add<EmbeddingsQuery>("EmbeddingsQuery")
            .add<EmbeddingsResult>("EmbeddingsResult")
            .add<ModerationsQuery>("ModerationsQuery")
            .add<ModerationsResult>("ModerationsResult");
        return t;
    }();
    return types;
}

class EndpointFixtures : public testing::TestWithParam<FixtureCase> {};

TEST_P(EndpointFixtures, Case) {
    const QStringList failures = wire::test::runFixtureCase(endpointTypes(), GetParam());
    // Joining the messages with newlines reports all the mismatches of a case in one failure, not
    // just the first.
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

// The lambda names each test after its case, so a single fixture can be picked with a test filter.
// GoogleTest requires these names to be unique within the suite and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Endpoints, EndpointFixtures,
                         testing::ValuesIn(wire::test::loadFixtureCases(
                             testDataPath(QStringLiteral("fixtures/endpoints")))),
                         [](const auto& info) { return wire::test::fixtureCaseName(info.param); });

} // namespace
} // namespace quillmar::test
