/*
 * Pins down value rules of the speech query and the moderation result that depend on exact
 * numbers, order or printed text. The speech tests capture standard output around each call,
 * because a repaired model or speed is reported there while the call still returns a usable value.
 * The moderation tests cover the keyed view of the categories and scores, and how equality treats
 * NaN.
 */
#include "llm/endpoints/AudioSpeechQuery.h"
#include "llm/endpoints/ModerationsQuery.h"
#include "llm/wire/Wire.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using Voice = AudioSpeechQuery::AudioSpeechVoice;

const std::string modelLine =
    "[AudioSpeech] 'AudioSpeechQuery' must have a valid Text-To-Speech model, 'tts-1' or "
    "'tts-1-hd', or 'gpt-4o-mini-tts'. Setting model to 'tts-1'.\n";
const std::string speedLine =
    "[AudioSpeech] Speed value must be between 0.25 and 4.0. Setting value to closest valid.\n";

TEST(AudioSpeechQuery, RepairsModelAndSpeedWithNoticesInOrder) {
    struct Row {
        const char* name;
        QString model;
        double speed;
        QString storedModel;
        double storedSpeed;
        std::string notices;
    };
    // Model names match case-sensitively, so "GPT-4o-mini-tts" is replaced by "tts-1". A speed
    // exactly on a limit keeps its value but still prints the notice: 0.25 does, 0.26 does not.
    // The last row breaks both rules and fixes the order of the notices, model before speed.
    const Row rows[] = {
        {"ValidKeepsAll", "tts-1-hd", 1.0, "tts-1-hd", 1.0, ""},
        {"ModelInOtherCase", "GPT-4o-mini-tts", 1.0, "tts-1", 1.0, modelLine},
        {"EmptyModel", "", 2.0, "tts-1", 2.0, modelLine},
        {"BelowMinimum", "tts-1", 0.1, "tts-1", 0.25, speedLine},
        {"AtMinimum", "tts-1", 0.25, "tts-1", 0.25, speedLine},
        {"JustAboveMinimum", "tts-1", 0.26, "tts-1", 0.26, ""},
        {"JustBelowMaximum", "tts-1", 3.99, "tts-1", 3.99, ""},
        {"AtMaximum", "tts-1", 4.0, "tts-1", 4.0, speedLine},
        {"AboveMaximum", "tts-1", 10, "tts-1", 4.0, speedLine},
        {"BothRepairedModelFirst", "whisper", 0, "tts-1", 0.25, modelLine + speedLine},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each capture must be ended by GetCapturedStdout before the next one starts, as
        // GoogleTest allows only one stdout capture at a time.
        testing::internal::CaptureStdout();
        const auto query = AudioSpeechQuery::make(row.model, QStringLiteral("Hello"), Voice::nova,
                                                  {}, {}, row.speed);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.notices);
        EXPECT_EQ(query.model, row.storedModel);
        // Exact comparison is sound here: a speed is either passed through untouched or replaced
        // by a limit, with no arithmetic to round it.
        EXPECT_EQ(query.speed, row.storedSpeed);
    }
}

TEST(AudioSpeechQuery, BuiltQueryAlwaysWritesItsSpeed) {
    testing::internal::CaptureStdout();
    const auto query = AudioSpeechQuery::make("tts-1-hd", QStringLiteral("Hi"), Voice::alloy);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The speed left out of the call is written as 1.0, while the other omitted arguments add no
    // keys. Comparing the raw text also fixes the key order and the decimal point.
    EXPECT_EQ(*wire::encode(query),
              R"({"model":"tts-1-hd","input":"Hi","voice":"alloy","speed":1.0})");
}

TEST(AudioSpeechQuery, ClampedSpeedOfNoSpeedIsNormalWithoutNotice) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(AudioSpeechQuery::clampedSpeed(std::nullopt), 1.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(AudioSpeechQuery::clampedSpeed(0.25), 0.25);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), speedLine);
}

TEST(AudioSpeechQuery, NamedSpeedsMatchTheirNumbersExactly) {
    using Speed = AudioSpeechQuery::Speed;
    EXPECT_EQ(AudioSpeechQuery::namedSpeed(0.25), Speed::min);
    EXPECT_EQ(AudioSpeechQuery::namedSpeed(1.0), Speed::normal);
    EXPECT_EQ(AudioSpeechQuery::namedSpeed(4.0), Speed::max);
    // Lookup has no tolerance, so a speed a hair off 1.0 has no name.
    EXPECT_EQ(AudioSpeechQuery::namedSpeed(1.0000001), std::nullopt);
}

TEST(ModerationsResult, CategoriesIterateAsKeyedPairsInTableOrder) {
    ModerationsResult::Moderation::Categories categories;
    categories.selfHarmIntent = true;
    const auto pairs = categories.pairs();
    // Stops the test on a wrong size, since the indexing below would otherwise run past the end.
    ASSERT_EQ(pairs.size(), 11u);
    // Only index 5 was set, so this also shows that the other ten flags start out false.
    for (size_t i = 0; i < pairs.size(); ++i)
        EXPECT_EQ(pairs[i].second, i == 5) << i;
    EXPECT_EQ(pairs[5].first, "self-harm/intent");
    EXPECT_EQ(pairs[10].first, "violence/graphic");

    ModerationsResult::Moderation::CategoryScores scores;
    scores.harassment = 0.75;
    scores.violenceGraphic = 0.5;
    const auto scorePairs = scores.pairs();
    EXPECT_EQ(scorePairs[0], std::pair(QStringLiteral("harassment"), 0.75));
    EXPECT_EQ(scorePairs[10], std::pair(QStringLiteral("violence/graphic"), 0.5));
}

TEST(ModerationsResult, NaNScoreEqualsNothing) {
    ModerationsResult::Moderation::CategoryScores scores;
    scores.hate = std::nan("");
    // Equality goes by value, so one NaN score makes the object unequal even to itself.
    EXPECT_FALSE(scores == scores);
}

} // namespace
} // namespace quillmar
