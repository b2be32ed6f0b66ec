/*
 * Turns the cases in the JSON files of the fixtures/wire folder into separate GoogleTest tests.
 * Each case names a type, which is looked up in a table pairing names with C++ sample types, and
 * the harness then decodes, encodes and compares as the case asks. A test passes when the harness
 * returns no failure text.
 */
#include "SampleRecords.h"
#include "llm/wire/harness/FixtureCase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillmar::wire::test {
namespace {

using namespace quillmar::wire::sample;

// Built on the first call and shared afterwards. A fixture's "type" must match a name here
// exactly, down to the space in "Dictionary<String, String>".
const FixtureTypes& sampleTypes() {
    static const FixtureTypes types = [] {
        FixtureTypes t;
        t.add<SampleFunction>("SampleFunction")
            .add<SampleToolCall>("SampleToolCall")
            .add<SampleMessage>("SampleMessage")
            .add<SampleChoice>("SampleChoice")
            .add<SampleResult>("SampleResult")
            .add<SampleLenient>("SampleLenient")
            .add<SampleNumbers>("SampleNumbers")
            .add<SampleText>("SampleText")
            .add<SampleNullableString>("SampleNullableString")
            .add<SampleImage>("SampleImage")
            .add<SamplePart>("SamplePart")
            .add<SampleContent>("SampleContent")
            .add<SampleItem>("SampleItem")
            .add<SampleOutput>("SampleOutput")
            .add<SampleModelId>("SampleModelId")
            .add<SampleResource>("SampleResource")
            .add<SampleFilter>("SampleFilter")
            .add<SampleAttributes>("SampleAttributes")
            .add<SampleSchema>("SampleSchema")
            .add<SampleFreeForm>("SampleFreeForm")
            .add<FreeFormValue>("FreeFormValue")
            .add<FreeFormObject>("FreeFormObject")
            .add<SampleEvent>("SampleEvent")
            .add<SampleSubEvent>("SampleSubEvent")
            .add<SampleEffort>("SampleEffort")
            .add<SampleTree>("SampleTree")
            .add<std::vector<SampleText>>("Array<SampleText>")
            .add<std::map<QString, QString>>("Dictionary<String, String>");
        return t;
    }();
    return types;
}

class WireFixtures : public testing::TestWithParam<FixtureCase> {};

TEST_P(WireFixtures, Case) {
    const QStringList failures = runFixtureCase(sampleTypes(), GetParam());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

// The folder is read while GoogleTest registers its tests, before they run, so a new case of a
// registered type needs no change here. The generated names must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Wire, WireFixtures,
                         testing::ValuesIn(loadFixtureCases(
                             quillmar::test::testDataPath(QStringLiteral("fixtures/wire")))),
                         [](const auto& info) { return fixtureCaseName(info.param); });

} // namespace
} // namespace quillmar::wire::test
