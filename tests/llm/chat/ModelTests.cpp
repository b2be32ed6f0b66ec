/*
 * Pins which models the catalogue returns for a set of endpoints and the strings behind some
 * constants. An empty filter returns the full catalogue, and adding endpoints narrows it, so the
 * counts here have to change whenever a model is added.
 */
#include "llm/chat/Model.h"

#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

using Endpoint = Model::Filter::Endpoint;

TEST(ModelCatalogue, FiltersByEveryGivenEndpoint) {
    const QSet<QString> all = Model::allModels({});
    EXPECT_EQ(all.size(), 19);
    EXPECT_TRUE(all.contains(Model::o1_pro));
    EXPECT_TRUE(all.contains(Model::gpt_4o_search_preview));
    // A model can have a constant and still be absent from the catalogue.
    EXPECT_FALSE(all.contains(Model::whisper_1));

    EXPECT_EQ(Model::allModels({{Endpoint::chatCompletions}}).size(), 17);

    const QSet<QString> responses = Model::allModels({{Endpoint::responses}});
    EXPECT_EQ(responses.size(), 15);
    EXPECT_TRUE(responses.contains("o1-pro"));
    EXPECT_TRUE(responses.contains("computer-use-preview"));
    EXPECT_FALSE(responses.contains("gpt-4o-search-preview"));

    // A model must support every endpoint listed, not just one. The counts agree: 15 + 17 - 13 =
    // 19, the whole catalogue.
    const QSet<QString> both = Model::allModels({{Endpoint::responses, Endpoint::chatCompletions}});
    EXPECT_EQ(both.size(), 13);
    EXPECT_FALSE(both.contains("o1-pro"));
    EXPECT_FALSE(both.contains("gpt-4o-audio-preview"));
    EXPECT_TRUE(both.contains("gpt-3.5-turbo"));
}

// Some constants are named quite differently from the string they hold, so the strings are what
// has to stay fixed.
TEST(ModelCatalogue, ConstantsHoldTheVendorNames) {
    EXPECT_EQ(Model::gpt4_5_preview, "gpt-4.5-preview");
    EXPECT_EQ(Model::moderation, "text-moderation-007");
    EXPECT_EQ(Model::textEmbedding3, "text-embedding-3-small");
    EXPECT_EQ(Model::gpt3_5Turbo_16k_0613, "gpt-3.5-turbo-16k-0613");
}

} // namespace
} // namespace quillmar::test
