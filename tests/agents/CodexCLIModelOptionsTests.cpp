/*
 * Checks two sources of Codex CLI settings: the model options and the arguments for starting the
 * app-server. Model options come from a JSON catalogue, with built-in values wherever it can't be
 * read or has no matching entry. The app-server arguments are built by running the program through
 * a callback: it lists features, then MCP servers, then tries the resulting switches until they
 * are accepted. A scripted runner feeds those runs in order, so a test's answers must follow the
 * same sequence.
 */
#include "AgentTestSupport.h"
#include "agents/CodexCLIAppServerArguments.h"
#include "agents/CodexCLIModelOptions.h"

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

QStringList efforts(const CodexCLIModelOptions& options) {
    QStringList list;
    for (const auto& option : options.reasoningOptions) {
        list.append(option.effort);
    }
    return list;
}

TEST(CodexCLIModelOptions, BuiltInOptionsMapRetiredModels) {
    // An empty name and these older ones all become gpt-5.5, so the options describe a model other
    // than the one asked for.
    for (const char* model : {"", "o3", "gpt-5", "gpt-5.3", "o4-mini"}) {
        const auto options = CodexCLIModelOptions::builtInOptions(model);
        EXPECT_EQ(options.model, "gpt-5.5") << model;
        EXPECT_EQ(options.defaultReasoningEffort, "medium");
        ASSERT_EQ(options.serviceTiers.size(), 1);
        EXPECT_EQ(options.serviceTiers[0],
                  (CodexCLIServiceTierOption{"priority", "Fast", "1.5x speed, increased usage"}));
        // The fast tier is offered but never preselected.
        EXPECT_EQ(options.defaultServiceTier, std::nullopt);
    }
    const auto spark = CodexCLIModelOptions::builtInOptions("gpt-5.3-codex-spark");
    EXPECT_EQ(spark.defaultReasoningEffort, "high");
    EXPECT_TRUE(spark.serviceTiers.isEmpty());
    const auto mini = CodexCLIModelOptions::builtInOptions("gpt-5.4-mini");
    EXPECT_EQ(mini.defaultReasoningEffort, "medium");
    EXPECT_TRUE(mini.serviceTiers.isEmpty());
    EXPECT_EQ(efforts(mini), (QStringList{"low", "medium", "high", "xhigh"}));
    EXPECT_EQ(mini.reasoningOptions[3].title, "XHigh");
}

TEST(CodexCLIModelOptions, ResolvedEffortFallsBackToDefaultThenFirst) {
    const auto builtIn = CodexCLIModelOptions::builtInOptions("gpt-5.5");
    EXPECT_EQ(builtIn.resolvedReasoningEffort("xhigh"), "xhigh");
    // An effort outside the model's list is not passed on; the default takes its place.
    EXPECT_EQ(builtIn.resolvedReasoningEffort("minimal"), "medium");
    EXPECT_EQ(builtIn.resolvedReasoningEffort(std::nullopt), "medium");
    // A default missing from the list can't be used either, so the first entry, "low", is chosen.
    // With an empty list even a requested "low" gives no value.
    auto odd = builtIn;
    odd.defaultReasoningEffort = "extreme";
    EXPECT_EQ(odd.resolvedReasoningEffort(std::nullopt), "low");
    odd.reasoningOptions.clear();
    EXPECT_EQ(odd.resolvedReasoningEffort("low"), std::nullopt);
}

TEST(CodexCLIModelOptions, ReadsTheModelsCatalogueEntry) {
    const QString catalogue = R"({"models": [
        {"slug": "gpt-5.5", "default_reasoning_level": "xhigh",
         "supported_reasoning_levels": [{"effort": "minimal"}, {"description": "no effort"},
                                        {"effort": "xhigh", "description": "Deep"}],
         "service_tiers": [{"id": "flex"}, {"id": "priority", "name": "Quick", "description": "2x"},
                           {"name": "no id"}],
         "default_service_tier": "flex"},
        {"slug": "other", "default_reasoning_level": "low"}]})";
    // The name is mapped before the lookup: "o3" becomes gpt-5.5 and so finds the first entry.
    const auto options = CodexCLIModelOptions::options(catalogue, "o3");
    EXPECT_EQ(options.model, "gpt-5.5");
    // The level without an effort is dropped and the others keep their order. Titles are made from
    // the effort, and a missing description becomes empty text.
    EXPECT_EQ(
        options.reasoningOptions,
        (QList<CodexCLIReasoningOption>{{"minimal", "Minimal", ""}, {"xhigh", "XHigh", "Deep"}}));
    EXPECT_EQ(options.defaultReasoningEffort, "xhigh");
    // A tier needs an id. Without a name it gets the capitalised id, so "flex" shows as "Flex".
    EXPECT_EQ(options.serviceTiers, (QList<CodexCLIServiceTierOption>{
                                        {"flex", "Flex", ""}, {"priority", "Quick", "2x"}}));
    EXPECT_EQ(options.defaultServiceTier, "flex");

    // Without levels the built-in ones stay, the default still comes from
    // the catalogue; without tiers there is no speed choice, even for gpt-5.5.
    const auto other = CodexCLIModelOptions::options(
        R"({"models": [{"slug": "gpt-5.5", "default_reasoning_level": "low"}]})", "gpt-5.5");
    EXPECT_EQ(efforts(other), (QStringList{"low", "medium", "high", "xhigh"}));
    EXPECT_EQ(other.defaultReasoningEffort, "low");
    EXPECT_TRUE(other.serviceTiers.isEmpty());

    // Text that isn't JSON, a wrong outer type, a non-object entry and an empty list all end in
    // the built-in options.
    for (const char* text : {"not json", "[]", R"({"models": [1]})", R"({"models": []})"}) {
        EXPECT_EQ(CodexCLIModelOptions::options(text, "gpt-5.4"),
                  CodexCLIModelOptions::builtInOptions("gpt-5.4"))
            << text;
    }
}

TEST(CodexCLIModelOptions, ModelIDsFollowPriorityAndVisibility) {
    const QString catalogue = R"({"models": [
        {"slug": "five", "priority": 5}, {"slug": "none"}, {"slug": "one", "priority": 1.9},
        {"slug": "hidden", "priority": 0, "visibility": "hide"}, {"priority": 0},
        {"slug": "also-five", "priority": 5, "visibility": 3}]})";
    // Lower priority numbers come first, so 1.9 beats 5. The two fives keep their catalogue order
    // and the model without a priority goes last. The hidden model and the entry without a slug
    // are left out, while a visibility that isn't text hides nothing.
    EXPECT_EQ(CodexCLIModelOptions::modelIDsFromCatalogue(catalogue, ""),
              (QStringList{"one", "five", "also-five", "none"}));
    // An unreadable catalogue gives the built-in list, with the selected model still added in
    // front.
    EXPECT_EQ(
        CodexCLIModelOptions::modelIDsFromCatalogue("not json", "my-model"),
        (QStringList{"my-model", "gpt-5.5", "gpt-5.4", "gpt-5.4-mini", "gpt-5.3-codex-spark"}));
    // An empty catalogue counts as unusable too. The selected "o3" is not added, since it maps to
    // gpt-5.5, which the list already has.
    EXPECT_EQ(CodexCLIModelOptions::modelIDsFromCatalogue(R"({"models": []})", "o3"),
              CodexCLIModelOptions::fallbackModelIDs);
}

TEST(CodexCLIModelOptions, SelectedModelGoesInFrontOnce) {
    const QStringList ids{"gpt-5.5", "gpt-5.4"};
    EXPECT_EQ(CodexCLIModelOptions::modelIDsAddingSelected(ids, "my-model"),
              (QStringList{"my-model", "gpt-5.5", "gpt-5.4"}));
    // "o3" stands for gpt-5.5 and "gpt-5.4" is listed already, while an empty selection has
    // nothing to add.
    for (const char* unchanged : {"o3", "", "gpt-5.4"}) {
        EXPECT_EQ(CodexCLIModelOptions::modelIDsAddingSelected(ids, unchanged), ids) << unchanged;
    }
    // Repeated ids are removed as well, keeping the first of each.
    EXPECT_EQ(CodexCLIModelOptions::modelIDsAddingSelected({"a", "b", "a"}, ""),
              (QStringList{"a", "b"}));
}

// A scripted program: each run answers from a list of results in turn.
struct ScriptedRunner {
    QList<CodexCLICommandResult> answers;
    QList<QStringList> runs;

    // The returned function holds a pointer to this object, which must therefore outlive every
    // call to it.
    CodexCLIAppServerArguments::Runner runner() {
        return [this](const QStringList& arguments) {
            runs.append(arguments);
            // The run was recorded just before, so the first run reads index 0. Once the answers
            // are used up, value() gives a default result instead of reading past the end.
            return answers.value(runs.size() - 1);
        };
    }
};

CodexCLICommandResult printed(const QString& standardOutput, const QString& standardError = {}) {
    return {standardOutput, standardError, {}};
}

TEST(CodexCLIAppServerArguments, NothingKnownGivesOnlyTheNotifyFlag) {
    // The three answers are for the feature listing, the server listing and the trial of the
    // finished arguments.
    ScriptedRunner program{{printed(""), printed("[]"), printed("[]")}};
    EXPECT_EQ(CodexCLIAppServerArguments::appServerArguments(program.runner()),
              (QStringList{"app-server", "-c", "notify=[]", "--stdio"}));
    EXPECT_EQ(program.runs.value(1), (QStringList{"mcp", "list", "--json"}));
}

TEST(CodexCLIAppServerArguments, SwitchesOffKnownFeaturesAndPlainServers) {
    // Column spacing in the feature listing varies and must not matter. The unknown feature foo is
    // ignored, and the switches come out in a fixed order, not that of the listing. The server
    // my.server is skipped because its name isn't plain, and the last entry has no name.
    ScriptedRunner program{{printed("shell_tool  stable true\n  plugins   stable   true\nfoo x"),
                            printed(R"([{"name": "docs"}, {"name": "my.server"}, {"x": 1}])"),
                            printed("[]")}};
    EXPECT_EQ(CodexCLIAppServerArguments::appServerArguments(program.runner()),
              (QStringList{"app-server", "--disable", "plugins", "--disable", "shell_tool", "-c",
                           "notify=[]", "-c", "mcp_servers.docs.enabled=false", "--stdio"}));
    // Plugins are already off while servers are listed, but the other feature switches are not
    // passed yet.
    EXPECT_EQ(program.runs.value(1),
              (QStringList{"--disable", "plugins", "mcp", "list", "--json"}));
}

TEST(CodexCLIAppServerArguments, DropsRejectedFlagsUntilTheListingSucceeds) {
    // After the two listings, the first trial rejects goals and the second rejects the docs
    // server. Each time only the named switch is removed. The third trial succeeds with hooks
    // left, which makes five runs.
    ScriptedRunner program{{printed("goals x\nhooks x"), printed(R"([{"name": "docs"}])"),
                            printed("", "error: Unknown feature flag: goals"),
                            printed("", "Error: invalid config mcp_servers.docs: bad"),
                            printed("[]")}};
    EXPECT_EQ(CodexCLIAppServerArguments::appServerArguments(program.runner()),
              (QStringList{"app-server", "--disable", "hooks", "-c", "notify=[]", "--stdio"}));
    EXPECT_EQ(program.runs.size(), 5);

    // An error that names no switch can't be narrowed down, so every optional argument goes, the
    // notify setting included.
    ScriptedRunner unknown{{printed("goals x"), printed("[]"), printed("", "something else")}};
    EXPECT_EQ(CodexCLIAppServerArguments::appServerArguments(unknown.runner()),
              (QStringList{"app-server", "--stdio"}));
    // A rejection naming nothing in the lists gives up too.
    ScriptedRunner stranger{
        {printed("goals x"), printed("[]"), printed("", "Unknown feature flag: plugins")}};
    // Only goals was switched off. Dropping plugins would change nothing, and another trial would
    // fail in the same way.
    EXPECT_EQ(CodexCLIAppServerArguments::appServerArguments(stranger.runner()),
              (QStringList{"app-server", "--stdio"}));
}

TEST(CodexCLIAppServerArguments, ListingAndNameHelpers) {
    // An entry whose name isn't text is skipped, but an entry that isn't an object voids the whole
    // list, as the first bad input below shows.
    EXPECT_EQ(CodexCLIAppServerArguments::mcpServerNames(
                  R"([{"name": "a"}, {"name": 3}, {"name": "b"}])"),
              (QStringList{"a", "b"}));
    for (const char* bad : {R"([{"name": "a"}, 1])", "{}", "nope", ""}) {
        EXPECT_TRUE(CodexCLIAppServerArguments::mcpServerNames(bad).isEmpty()) << bad;
    }
    // Plain names end up inside a dotted configuration key such as mcp_servers.docs.enabled, where
    // a further dot would split the name. Spaces, equals signs, non-ASCII letters and empty names
    // are refused too.
    EXPECT_TRUE(CodexCLIAppServerArguments::isPlainName("Docs_2-x"));
    for (const char* bad : {"", "my.server", "a b", "ü", "a=b"}) {
        EXPECT_FALSE(CodexCLIAppServerArguments::isPlainName(bad)) << bad;
    }
}

} // namespace
