/*
 * Tests two vendor settings forms: one for a custom ACP agent, one for the Codex command-line
 * program. The tests write into the widgets, call the form's actions directly, then read back the
 * widgets, the vendor, the stored settings and the keychain. Requests for Codex are recorded in
 * `codex` together with their callbacks, so a test chooses when and in which order they are
 * answered. Both fixtures set the service and call view() before configure(), which the Codex
 * tests call themselves.
 */
#include "VendorTestSupport.h"
#include "agents/MCPServer.h"
#include "platform/core/UserDefaults.h"
#include "settings/ACPAgentConfigView.h"
#include "settings/CodexCLIConfigView.h"
#include "storage/AIVendorSettings.h"
#include "storage/Global.h"
#include "storage/KeychainStore.h"
#include "storage/Settings.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quillmar {
namespace {

// Counts the form's change notifications: a commit that alters the name adds one, and a commit
// that leaves it alone adds none.
class RenameCounter : public VendorConfigDelegate {
public:
    void vendorDidChange() override { ++count; }
    int count = 0;
};

class ACPAgentFormTests : public test::VendorTest {
protected:
    ACPAgentFormTests() {
        // The form and the global list share this one object, so whatever a commit writes can be
        // read through `vendor`.
        vendor = std::make_shared<VendorModel>(
            VendorModel::fromDictionary({{"id", "acp_0000"}, {"name", "Custom Agent"}}));
        Global::configuredVendors().append(vendor);
        form.setLLMService(service);
        form.setDelegate(&renames);
        form.view();
        form.configure(vendor);
    }

    static std::optional<QString> storedEnvironment() {
        // The vendor's id is part of the key, so "acp_0000" gives "quillmar_acp_0000_agent_env".
        // An empty optional means there is no item at all, which differs from an item holding an
        // empty string.
        return LLMService::vendorKeychain().get("quillmar_acp_0000_agent_env");
    }

    std::shared_ptr<VendorModel> vendor;
    RenameCounter renames;
    // Declared last and therefore destroyed first: the form is given a plain pointer to `renames`,
    // which has to outlive it.
    ACPAgentConfigView form;
};

TEST_F(ACPAgentFormTests, CommitsTrimmedFieldsAndKeepsTheEnvironmentInTheKeychain) {
    form.nameTextField()->setText("  Claude  ");
    form.commandTextField()->setText(" claude-agent-acp ");
    form.argumentsTextField()->setText("--acp ");
    form.environmentTextField()->setPlainText("A=1\nB=2");
    form.commitFields();
    EXPECT_EQ(vendor->name, "Claude");
    EXPECT_EQ(vendor->agentCommand, "claude-agent-acp");
    EXPECT_EQ(vendor->agentArguments, "--acp");
    EXPECT_EQ(renames.count, 1);
    // Trimming applies to what is saved; the field keeps the spaces as typed.
    EXPECT_EQ(form.nameTextField()->text(), "  Claude  ");
    const VendorList stored = Settings::aiVendors();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0]->agentCommand, "claude-agent-acp");
    EXPECT_EQ(storedEnvironment(), "A=1\nB=2");
    // The environment must not reach the preferences. "A=1" has no line break, so the search
    // doesn't depend on how the stored text escapes one.
    EXPECT_FALSE(UserDefaults::standard()->objectForKey("ai_vendors").toString().contains("A=1"));

    // A blank name keeps the old one; an empty environment removes the item.
    form.nameTextField()->setText("   ");
    form.environmentTextField()->clear();
    form.commitFields();
    EXPECT_EQ(vendor->name, "Claude");
    EXPECT_EQ(renames.count, 1);
    EXPECT_FALSE(storedEnvironment());
}

// Two servers that must not count are tried together: one has a command but is disabled, the other
// is enabled but its command is only spaces. A single usable server is then enough to change the
// note.
TEST_F(ACPAgentFormTests, ToolNoteCountsOnlyEnabledServersWithACommand) {
    EXPECT_EQ(form.toolAccessTextField()->text(), "Tools: none. No MCP servers are configured.");
    MCPService servers(
        {MCPServer::fromDictionary({{"name", "off"}, {"command", "x"}, {"disable", true}}),
         MCPServer::fromDictionary({{"name", "blank"}, {"command", "  "}})});
    LLMService::Environment environment;
    environment.mcp = &servers;
    form.setLLMService(std::make_shared<LLMService>(environment));
    form.refreshToolAccess();
    EXPECT_EQ(form.toolAccessTextField()->text(), "Tools: none. No MCP servers are configured.");

    MCPService usable({MCPServer::fromDictionary({{"name", "fs"}, {"command", "mcp-fs"}})});
    environment.mcp = &usable;
    form.setLLMService(std::make_shared<LLMService>(environment));
    form.refreshToolAccess();
    EXPECT_EQ(form.toolAccessTextField()->text(),
              "Tools: the agent gets the configured MCP servers.");
}

TEST_F(ACPAgentFormTests, TestCommitsFirstAndShowsTheFailure) {
    form.nameTextField()->setText("Tested");
    // The vendor has no command, so this run is bound to fail. The name must be saved even so,
    // because the commit comes before the test.
    form.testAgent();
    EXPECT_EQ(vendor->name, "Tested");
    EXPECT_EQ(Settings::aiVendors()[0]->name, "Tested");
    EXPECT_FALSE(form.testButton()->isEnabled());
    EXPECT_EQ(form.testResultTextField()->text(), "Testing...");
    // The button is disabled for as long as the test runs, so its return to enabled marks the end;
    // the result text still reads "Testing..." until then.
    ASSERT_TRUE(test::waitUntil([&] { return form.testButton()->isEnabled(); }));
    EXPECT_EQ(form.testResultTextField()->text(), "Enter a command first.");
    EXPECT_EQ(form.testResultTextField()->toolTip(), "Enter a command first.");
}

class CodexFormTests : public test::VendorTest {
protected:
    // Leaves out configure(), which already sends requests, so that a test can store options
    // before the form reads them.
    CodexFormTests() {
        form.setLLMService(service);
        form.view();
    }

    // An answer from an installed program, where only the status line varies. Failures are written
    // out in the tests with no path and an error text.
    static CodexCLIStatus found(const QString& status) {
        return {QStringLiteral("/usr/local/bin/codex"), QStringLiteral("codex 1.0"), status};
    }

    CodexCLIConfigView form;
};

TEST_F(CodexFormTests, ShowsTheStatusOfTheLatestRequestForTheCurrentPath) {
    form.configure(builtIn("codex_cli"));
    EXPECT_EQ(form.statusValue()->text(), "Checking...");
    EXPECT_EQ(form.versionValue()->text(), "-");
    EXPECT_FALSE(form.loginButton()->isEnabled());
    // configure() has sent the first request by itself; refreshAction() adds the second without
    // waiting for it.
    ASSERT_EQ(codex.statusRequests.size(), 1u);

    form.refreshAction();
    ASSERT_EQ(codex.statusRequests.size(), 2u);
    // The first answer is stale.
    codex.statusRequests[0](found("Logged in using ChatGPT"));
    EXPECT_EQ(form.statusValue()->text(), "Checking...");
    // The status is shown exactly as received, but its meaning is found regardless of case:
    // capitals still enable Logout.
    codex.statusRequests[1](found("LOGGED IN using an API key"));
    EXPECT_EQ(form.statusValue()->text(), "LOGGED IN using an API key");
    EXPECT_EQ(form.versionValue()->text(), "codex 1.0");
    EXPECT_EQ(form.pathValue()->text(), "Detected: /usr/local/bin/codex");
    EXPECT_TRUE(form.logoutButton()->isEnabled());
    EXPECT_FALSE(form.loginButton()->isEnabled());

    form.refreshStatus();
    // "Not logged in" also contains "logged in", so a bare search for those words would offer
    // Logout here instead of Login.
    codex.statusRequests.back()(found("Not logged in"));
    EXPECT_TRUE(form.loginButton()->isEnabled());
    EXPECT_FALSE(form.logoutButton()->isEnabled());

    form.refreshStatus();
    // Without a program neither button can do anything, so both are off, and the version from the
    // earlier answer is cleared.
    codex.statusRequests.back()({std::nullopt, QString(), "Codex CLI not found."});
    EXPECT_EQ(form.pathValue()->text(), "Codex was not found. Enter its path above.");
    EXPECT_EQ(form.versionValue()->text(), "-");
    EXPECT_FALSE(form.loginButton()->isEnabled());
    EXPECT_FALSE(form.logoutButton()->isEnabled());
}

TEST_F(CodexFormTests, PathChangesExpandTheHomeFolderAndDropOlderAnswers) {
    form.configure(builtIn("codex_cli"));
    // configure() has already asked for the status, so later counts are compared with this one.
    const size_t statusBefore = codex.statusRequests.size();
    form.pathField()->setText(" ~/bin/codex ");
    form.pathAction();
    // Both the spaces and the tilde are resolved: with a home folder of /home/u, " ~/bin/codex "
    // becomes /home/u/bin/codex, in the field as well as in the settings.
    const QString expanded = QDir::homePath() + "/bin/codex";
    EXPECT_EQ(form.pathField()->text(), expanded);
    EXPECT_EQ(Settings::defaultVendorOption("codex_cli", "cli_path"), expanded);
    EXPECT_EQ(codex.statusRequests.size(), statusBefore + 1);
    // Unchanged: nothing is fetched again.
    form.pathAction();
    EXPECT_EQ(codex.statusRequests.size(), statusBefore + 1);

    codex.statusRequests.back()({std::nullopt, QString(), "Invalid Codex CLI path."});
    EXPECT_EQ(form.pathValue()->text(), "The configured Codex path is not executable.");

    // An answer for the old path arrives after the path changed again.
    form.refreshStatus();
    // Changing the setting directly sends no newer request, so the answer below is the latest one.
    // It is dropped only because the path it was asked for is no longer the configured one.
    Settings::setDefaultVendorOption("codex_cli", "cli_path", "");
    codex.statusRequests.back()(found("Logged in"));
    EXPECT_EQ(form.statusValue()->text(), "Checking...");
}

TEST_F(CodexFormTests, ModelListKeepsTheChoiceOrStoresItsReplacement) {
    Settings::setDefaultVendorOption("codex_cli", "default_model", "my-model");
    form.configure(builtIn("codex_cli"));
    // The built-in list at once, with the stored model in front.
    EXPECT_EQ(form.modelPopup()->itemText(0), "my-model");
    EXPECT_EQ(form.modelPopup()->currentText(), "my-model");
    ASSERT_FALSE(codex.modelRequests.empty());
    // Each recorded request pairs the model to keep with the callback that takes the list.
    EXPECT_EQ(codex.modelRequests.back().first, "my-model");

    // The program lists other models only: the pick so far is not listed, so
    // the first listed model replaces it and is stored.
    codex.modelRequests.back().second({"gpt-a", "gpt-b"});
    EXPECT_EQ(form.modelPopup()->currentText(), "gpt-a");
    EXPECT_EQ(Settings::defaultVendorOption("codex_cli", "default_model"), "gpt-a");

    form.modelPopup()->setCurrentIndex(1);
    // QComboBox emits activated() only for a choice made by the user, not for setCurrentIndex(),
    // so the test emits it to have the pick stored.
    emit form.modelPopup()->activated(1);
    EXPECT_EQ(Settings::defaultVendorOption("codex_cli", "default_model"), "gpt-b");

    // A legacy model with an empty list becomes the default model.
    Settings::setDefaultVendorOption("codex_cli", "default_model", "o3");
    // Empties the popup so that no earlier pick is left to keep; with an empty list as well, the
    // stored "o3" has nothing to fall back on but the default.
    form.modelPopup()->clear();
    form.populateModels({});
    EXPECT_EQ(Settings::defaultVendorOption("codex_cli", "default_model"), "gpt-5.5");
}

TEST_F(CodexFormTests, LoginRunsTheProgramThenChecksTheStatusAgain) {
    form.configure(builtIn("codex_cli"));
    form.login();
    EXPECT_EQ(form.statusValue()->text(), "Opening Codex login...");
    ASSERT_EQ(codex.runs.size(), 1u);
    EXPECT_EQ(codex.runs[0].first, QStringList{"login"});
    // The status answer still in flight is dropped.
    codex.statusRequests.back()(found("Logged in"));
    EXPECT_EQ(form.statusValue()->text(), "Opening Codex login...");
    const size_t before = codex.statusRequests.size();
    // Calling the run's callback ends the login. It must send exactly one new status request,
    // which stays unanswered, so the text remains "Checking...".
    codex.runs[0].second(QString());
    EXPECT_EQ(codex.statusRequests.size(), before + 1);
    EXPECT_EQ(form.statusValue()->text(), "Checking...");

    // Logging out while that check is still open replaces its text at once.
    form.logout();
    EXPECT_EQ(form.statusValue()->text(), "Logging out...");
    EXPECT_EQ(codex.runs.back().first, QStringList{"logout"});
}

} // namespace
} // namespace quillmar
