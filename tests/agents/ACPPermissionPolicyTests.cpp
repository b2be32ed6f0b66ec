/*
 * Checks how an agent's permission requests are answered and how the models it offers are read
 * from its JSON. The permission tests build a tool call, wrap it into a request where a full
 * decision is needed, and hand it to a policy that weighs title, kind and raw input against the
 * allowed servers. Several of them share the constant notesPolicy, so a change to its tool list
 * shifts the expected results in more than one test. The model tests feed JSON straight to
 * ACPModelSelection and compare what it extracts.
 */
#include "AgentTestSupport.h"
#include "agents/ACPModelSelection.h"
#include "agents/ACPPermissionPolicy.h"

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

using test::json;

// An empty kind leaves the member out altogether, so the default call stands for a request that
// never states its kind, not for one with an empty text. rawInput is parsed from text, which lets
// a test pass an array as well as an object.
JSONValue toolCall(const QString& title, const QString& kind = {}, const char* rawInput = "{}") {
    JSONValue::Object call{{"title", title}, {"rawInput", json(rawInput)}};
    if (!kind.isEmpty()) {
        call.emplace("kind", kind);
    }
    return call;
}

// One server that lists search and x and has nothing disabled. Its name is capitalised while many
// titles below write it in lower case, so matching has to ignore case.
const ACPPermissionPolicy notesPolicy(QList<ACPAllowedServer>{{"Notes", {"search", "x"}, {}}});

// The title is the agent's own text: it must name the server together with a
// tool that server really lists.
TEST(ACPPermissionPolicy, TitlesThatNameAListedToolOfAnAllowedServer) {
    // In the accepted rows the listed tool comes directly after the server name and a separator,
    // and both are whole words. "notes: write search" holds both words but is refused because
    // write stands between them; "notes: searching" and "annotes: x" are refused because a longer
    // word merely contains the name.
    const struct {
        const char* title;
        bool allowed;
    } rows[] = {
        {"mcp__notes__search", true},
        {"notes: search", true},
        {"Notes - search", true},
        {"Search in notes/x", true},
        {"run notes.search", true},
        {"notes / search", true},
        {"notesearch", false},
        {"annotes: x", false},
        {"", false},
        {"mcp__other__search", false},
        {"search everything", false},
        {"notes: rm -rf ~", false},
        {"notes: searching", false},
        {"mcp__notes__search_all", false},
        {"notes: write search", false},
        {"Notes: Search", true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(notesPolicy.isToolCallAllowed(toolCall(row.title)), row.allowed) << row.title;
    }
}

TEST(ACPPermissionPolicy, RefusesChangingKindsAndRiskyInputWhateverTheTitle) {
    // The title would pass by itself, as the "read" case below shows, so the kind alone causes
    // these refusals. The mixed spellings require a comparison that ignores case.
    for (const char* kind : {"edit", "Edit", "DELETE", "move", "execute", "Execute"}) {
        EXPECT_FALSE(notesPolicy.isToolCallAllowed(toolCall("notes: search", kind))) << kind;
    }
    EXPECT_TRUE(notesPolicy.isToolCallAllowed(toolCall("notes: search", "read")));
    // The presence of a key decides, whatever its value: an empty url or an empty commands list
    // still refuses the call. Path and CMD show that the case of the key does not matter.
    for (const char* input : {R"({"Path": "/x"})", R"({"command": "ls"})", R"({"CMD": 1})",
                              R"({"file_path": ""})", R"({"filePath": ""})", R"({"url": ""})",
                              R"({"uri": ""})", R"({"code": ""})", R"({"commands": []})"}) {
        EXPECT_FALSE(notesPolicy.isToolCallAllowed(toolCall("notes: search", {}, input))) << input;
    }
    EXPECT_TRUE(notesPolicy.isToolCallAllowed(toolCall("notes: search", {}, R"({"query": "x"})")));
    // Here path is an element of an array and not a key, so it does not count as risky input.
    EXPECT_TRUE(notesPolicy.isToolCallAllowed(toolCall("notes: search", {}, R"(["path"])")));
}

TEST(ACPPermissionPolicy, RefusesAToolTheUserDisabledForItsServer) {
    // The third member lists the disabled tools. "Wipe" is disabled while the server lists "wipe",
    // so this comparison ignores case as well.
    const ACPPermissionPolicy policy(QList<ACPAllowedServer>{
        {"notes", {"delete_note", "delete_note_draft", "search", "wipe"}, {"delete_note", "Wipe"}},
        {"docs", {"delete_note"}, {}}});
    EXPECT_FALSE(policy.isToolCallAllowed(toolCall("mcp__notes__delete_note")));
    EXPECT_FALSE(policy.isToolCallAllowed(toolCall("notes: delete_note")));
    EXPECT_FALSE(policy.isToolCallAllowed(toolCall("Notes - wipe all")));
    // The allowed tool directly after the server name does not save this title, because a disabled
    // one is named further on.
    EXPECT_FALSE(policy.isToolCallAllowed(toolCall("notes: search, then delete_note")));
    // delete_note is only the beginning of this longer name, so disabling it must leave
    // delete_note_draft usable.
    EXPECT_TRUE(policy.isToolCallAllowed(toolCall("mcp__notes__delete_note_draft")));
    EXPECT_TRUE(policy.isToolCallAllowed(toolCall("notes: search")));
    // Disabling holds per server: docs lists a tool of the same name and keeps it.
    EXPECT_TRUE(policy.isToolCallAllowed(toolCall("mcp__docs__delete_note")));
}

TEST(ACPPermissionPolicy, BlankServerNamesAreSkipped) {
    // Trimmed, both names are empty. Matched as ordinary names they could fit titles that have
    // nothing where the server belongs, such as the two below.
    const ACPPermissionPolicy policy(QList<ACPAllowedServer>{{"  ", {"x"}, {}}, {"\n", {"x"}, {}}});
    EXPECT_FALSE(policy.isToolCallAllowed(toolCall(" : x")));
    EXPECT_FALSE(policy.isToolCallAllowed(toolCall("mcp____x")));
}

// Reduces a decision to one string, the chosen option's id or "cancelled", so that a table row can
// hold either. The result nests an outcome text inside an outcome object, and optionId is read
// only when that text is not "cancelled". No row may use "cancelled" as an id, or the two cases
// would look alike.
QString outcome(const ACPPermissionDecision& decision) {
    const auto& result = decision.result.objectValue()->at("outcome");
    const auto& members = *result.objectValue();
    if (*members.at("outcome").stringValue() == u"cancelled") {
        return "cancelled";
    }
    return *members.at("optionId").stringValue();
}

JSONValue request(const char* options, const JSONValue& call) {
    return JSONValue::Object{{"options", json(options)}, {"toolCall", call}};
}

TEST(ACPPermissionPolicy, ChoosesTheOptionByKind) {
    const JSONValue allowed = toolCall("notes: search");
    const JSONValue refused = toolCall("shell: rm", "execute");
    // Kind outranks position: an allowed call takes allow_once from second place before
    // allow_always in first, giving "b". A refused call prefers reject_once, then reject_always,
    // then another reject kind such as reject_forever. Without a fitting option the answer is
    // "cancelled", not an option of the opposite sense. One entry that is no object spoils the
    // whole list, while an object without an id is passed over.
    const struct {
        const char* name;
        const char* options;
        // Held by reference, so the calls must outlive the table; both are locals declared ahead
        // of it.
        const JSONValue& call;
        const char* chosen;
    } rows[] = {
        {"allow once over always",
         R"([{"optionId":"a","kind":"allow_always"},{"optionId":"b","kind":"allow_once"}])",
         allowed, "b"},
        {"allow always",
         R"([{"optionId":"a","kind":"allow_always"},{"optionId":"r","kind":"reject_once"}])",
         allowed, "a"},
        {"allowed without allow option", R"([{"optionId":"r","kind":"reject_once"}])", allowed,
         "cancelled"},
        {"reject once",
         R"([{"optionId":"x","kind":"reject_always"},{"optionId":"y","kind":"reject_once"},{"optionId":"z","kind":"allow_once"}])",
         refused, "y"},
        {"reject always",
         R"([{"optionId":"x","kind":"allow_once"},{"optionId":"y","kind":"reject_always"}])",
         refused, "y"},
        {"other reject",
         R"([{"optionId":"x","kind":"allow_once"},{"optionId":"y","kind":"reject_forever"}])",
         refused, "y"},
        {"nothing to reject", R"([{"optionId":"x","kind":"allow_once"},{"optionId":"y"}])", refused,
         "cancelled"},
        {"no options", "[]", refused, "cancelled"},
        {"options not objects", R"([{"optionId":"r","kind":"reject_once"}, 3])", refused,
         "cancelled"},
        {"option without id", R"([{"kind":"reject_once"},{"optionId":"s","kind":"reject_once"}])",
         refused, "s"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(outcome(notesPolicy.decide(request(row.options, row.call))), row.chosen)
            << row.name;
    }
}

TEST(ACPPermissionPolicy, NamesTheBlockedTitleOnlyForRefusedCallsWithOne) {
    const char* options = R"([{"optionId":"r","kind":"reject_once"}])";
    EXPECT_EQ(
        notesPolicy.decide(request(options, toolCall("Shell: rm -rf", "execute"))).blockedTitle,
        "Shell: rm -rf");
    // Without options the answer can only be a cancellation, yet the title is still reported.
    EXPECT_EQ(notesPolicy.decide(request("[]", toolCall("Write x", "edit"))).blockedTitle,
              "Write x");
    // An empty title counts as no title, although the call is refused.
    EXPECT_EQ(notesPolicy.decide(request(options, toolCall("", "edit"))).blockedTitle,
              std::nullopt);
    EXPECT_EQ(notesPolicy.decide(request(options, toolCall("notes: x"))).blockedTitle,
              std::nullopt);
    // This request carries no tool call, so there is no title to report.
    EXPECT_EQ(notesPolicy.decide(json(R"({"options": []})")).blockedTitle, std::nullopt);
}

TEST(ACPModelSelection, ConfigurationOptionWinsOverTheModelList) {
    // The first option is a select but has neither the category nor the id of a model option, so
    // it is passed over. Value "b" has no name and serves as its own. The well-formed models
    // section adds nothing once a model option is found.
    const auto selection = ACPModelSelection::parse(json(R"({
        "configOptions": [{"type": "select", "id": "mode", "options": [{"value": "x"}]},
                          {"type": "select", "category": "model", "id": "llm", "currentValue": "b",
                           "options": [{"value": "a", "name": "A"}, {"value": "b"}]}],
        "models": {"availableModels": [{"modelId": "m"}], "currentModelId": "m"}})"));
    EXPECT_EQ(selection.models, (QList<ACPModelInfo>{{"a", "A"}, {"b", "b"}}));
    EXPECT_EQ(selection.currentModelId, "b");
    EXPECT_EQ(selection.selectMethod, "session/set_config_option");
    EXPECT_EQ(selection.configId, "llm");
}

TEST(ACPModelSelection, ModelOptionWithoutTextIdSelectsAsModel) {
    // Both the id 7 and the current value 3 are numbers where text is needed: the id falls back to
    // "model" and the current model stays unset.
    const auto selection = ACPModelSelection::parse(
        json(R"({"configOptions": [{"type": "select", "category": "model", "id": 7,
                                    "currentValue": 3, "options": []}]})"));
    EXPECT_EQ(selection.configId, "model");
    EXPECT_EQ(selection.currentModelId, std::nullopt);
    EXPECT_TRUE(selection.models.isEmpty());
    // An option is a model option by its id too.
    EXPECT_EQ(
        ACPModelSelection::parse(json(R"({"configOptions": [{"type": "select", "id": "model"}]})"))
            .selectMethod,
        "session/set_config_option");
}

TEST(ACPModelSelection, FallsBackToTheModelListAndThenToNothing) {
    // The toggle type rules the option out in spite of its category, so the models section is
    // used, with another select method and no configId.
    const auto listed = ACPModelSelection::parse(json(R"({
        "configOptions": [{"type": "toggle", "category": "model"}],
        "models": {"availableModels": [{"modelId": "m1", "name": "One"}, {"modelId": "m2"}],
                   "currentModelId": "m2"}})"));
    EXPECT_EQ(listed.models, (QList<ACPModelInfo>{{"m1", "One"}, {"m2", "m2"}}));
    EXPECT_EQ(listed.currentModelId, "m2");
    EXPECT_EQ(listed.selectMethod, "session/set_model");
    EXPECT_EQ(listed.configId, std::nullopt);

    EXPECT_EQ(ACPModelSelection::parse(json(R"({"sessionId": "s"})")), ACPModelSelection{});
    // A list entry that is not an object gives the same empty selection as having no models at
    // all.
    EXPECT_EQ(ACPModelSelection::parse(json(R"({"models": {"availableModels": [1]}})")),
              ACPModelSelection{});
}

TEST(ACPModelSelection, OptionValuesAreReadOneGroupDeep) {
    // Groups are flattened in place, which gives the order a, b, c, d. A group inside a group is
    // dropped, as is an entry without a value, and the numeric name 5 is replaced by the value
    // "d".
    const auto models = ACPModelSelection::parseOptionModels(json(R"([
        {"value": "a"},
        {"name": "Group", "options": [{"value": "b", "name": "B"},
                                      {"options": [{"value": "too-deep"}]}, {"value": "c"}]},
        {"name": "no value"},
        {"value": "d", "name": 5}])"));
    EXPECT_EQ(models, (QList<ACPModelInfo>{{"a", "a"}, {"b", "B"}, {"c", "c"}, {"d", "d"}}));
    // A bare string among the entries empties the whole result, unlike an object without a value,
    // which is merely left out.
    EXPECT_TRUE(ACPModelSelection::parseOptionModels(json(R"([{"value": "a"}, "b"])")).isEmpty());
    EXPECT_TRUE(ACPModelSelection::parseOptionModels(json(R"({"value": "a"})")).isEmpty());
}

} // namespace
