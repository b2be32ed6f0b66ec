/*
 * Checks how a chat's vendor and model are resolved, how configured vendors pass through the user
 * defaults, and how their secrets pass through the keychain. The fixture rebuilds two pieces of
 * process-wide state, the standard user defaults and the list of configured vendors. Tests put
 * values in through Settings, the defaults or a VendorModel, then read them back through Global,
 * Settings or a second VendorModel. What is written to disk goes through a background writer, so a
 * test that opens the file itself must flush that writer first.
 */
#include "platform/core/BackgroundFileWriter.h"
#include "platform/core/UserDefaults.h"
#include "storage/AIVendorSettings.h"
#include "storage/Global.h"
#include "storage/KeychainStore.h"
#include "storage/Settings.h"
#include "storage/VendorModel.h"
#include "support/LockedKeyring.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

// The host is the same for each vendor made here, so a test can tell it from a host taken out of
// the options. Fields not named keep the defaults of VendorModel.
std::shared_ptr<VendorModel> configuredVendor(const QString& id, const QString& name,
                                              const QString& defaultModel) {
    return std::make_shared<VendorModel>(VendorModel{.id = id,
                                                     .name = name,
                                                     .host = QStringLiteral("https://llm.example"),
                                                     .defaultModel = defaultModel});
}

// Fresh, empty user defaults in a temporary file and a known list of configured
// vendors for every test.
class VendorFixture : public testing::Test {
protected:
    // Runs before each test and again for each row of the resolution table, so it has to work from
    // whatever state the last run left, not just from a fresh folder.
    void SetUp() override {
        // The instance before lands its writes as it goes, ahead of the removal.
        UserDefaults::setStandard(nullptr);
        QFile::remove(defaultsPath());
        UserDefaults::setStandard(std::make_shared<UserDefaults>(defaultsPath()));
        // The second entry takes the id of a built-in vendor under another name and model. A
        // lookup of "open_ai" that gives "OpenAI" and not "Impostor" thus shows that the built-in
        // one wins.
        Global::configuredVendors() = {
            configuredVendor(QStringLiteral("my_vendor"), QStringLiteral("Mine"),
                             QStringLiteral("m1")),
            configuredVendor(QStringLiteral("open_ai"), QStringLiteral("Impostor"),
                             QStringLiteral("fake")),
        };
    }
    // Both globals outlive the fixture, so they are emptied here, while the temporary folder
    // behind the defaults still exists.
    void TearDown() override {
        Global::configuredVendors().clear();
        UserDefaults::setStandard(nullptr);
    }

    QString defaultsPath() const { return folder.filePath(QStringLiteral("defaults.json")); }

    test::TemporaryFolder folder;
};

// An empty chat vendor falls back to the default vendor, and an unknown default to "open_ai". A
// chat that names an unknown vendor goes straight to "open_ai", even with "anthropic_ai" as the
// default. The chat's model counts only if the chat names a vendor: "chat-model" without one is
// dropped for "gpt-4o", while "kept" survives with "deleted_vendor".
TEST_F(VendorFixture, ResolvesTheVendorAndModelOfAChat) {
    const struct {
        const char* chatVendor;
        const char* chatModel;
        const char* defaultVendor; // nullptr: unset
        const char* optionVendor;  // the vendor whose "default_model" option is set
        // The option replaces the built-in default model, as "gpt-4.1" does for "open_ai", unless
        // it is empty. For "ollama" and for configured vendors it is ignored: "qwen" still gives
        // "llama3.2", and "x" still gives "m1".
        const char* optionModel;
        const char* vendor;
        const char* vendorName;
        const char* model;
    } cases[] = {
        {"", "", nullptr, nullptr, nullptr, "open_ai", "OpenAI", "gpt-4o"},
        {"", "", nullptr, "open_ai", "gpt-4.1", "open_ai", "OpenAI", "gpt-4.1"},
        {"", "chat-model", nullptr, nullptr, nullptr, "open_ai", "OpenAI", "gpt-4o"},
        {"", "", "anthropic_ai", nullptr, nullptr, "anthropic_ai", "Anthropic",
         "claude-sonnet-4-20250514"},
        {"", "", "my_vendor", nullptr, nullptr, "my_vendor", "Mine", "m1"},
        {"", "", "gone", nullptr, nullptr, "open_ai", "OpenAI", "gpt-4o"},
        {"deleted_vendor", "", "anthropic_ai", nullptr, nullptr, "open_ai", "OpenAI", "gpt-4o"},
        {"deleted_vendor", "kept", nullptr, nullptr, nullptr, "open_ai", "OpenAI", "kept"},
        {"open_ai", "", nullptr, nullptr, nullptr, "open_ai", "OpenAI", "gpt-4o"},
        {"ollama", "", nullptr, "ollama", "qwen", "ollama", "Ollama", "llama3.2"},
        {"ollama", "mistral", nullptr, "ollama", "qwen", "ollama", "Ollama", "mistral"},
        {"my_vendor", "", nullptr, "my_vendor", "x", "my_vendor", "Mine", "m1"},
        {"codex_cli", "", nullptr, "codex_cli", "gpt-5", "codex_cli", "Codex CLI", "gpt-5"},
        {"anthropic_ai", "", nullptr, "anthropic_ai", "", "anthropic_ai", "Anthropic",
         "claude-sonnet-4-20250514"},
        {"github_copilot_ai", "", nullptr, "github_copilot_ai", "claude", "github_copilot_ai",
         "Github Copilot", "claude"},
    };
    for (const auto& testCase : cases) {
        // Without a reset, one row's settings would reach the next: the "gpt-4.1" option of the
        // second row would break the third, which expects "gpt-4o".
        SetUp();
        if (testCase.defaultVendor) {
            ASSERT_TRUE(UserDefaults::standard()->setObject(
                Settings::Key::defaultVendor, QString::fromUtf8(testCase.defaultVendor)));
        }
        if (testCase.optionVendor) {
            Settings::setDefaultVendorOption(QString::fromUtf8(testCase.optionVendor),
                                             QStringLiteral("default_model"),
                                             QString::fromUtf8(testCase.optionModel));
        }
        const ChatVendorSelection chat{QString::fromUtf8(testCase.chatVendor),
                                       QString::fromUtf8(testCase.chatModel)};
        const auto vendor = Global::resolvedVendor(chat);
        // All rows share the same expectations, so the message has to say which chat failed.
        const auto where = testing::Message() << "vendor \"" << testCase.chatVendor
                                              << "\", model \"" << testCase.chatModel << "\"";
        EXPECT_EQ(vendor->id.toStdString(), testCase.vendor) << where;
        EXPECT_EQ(vendor->name.toStdString(), testCase.vendorName) << where;
        EXPECT_EQ(Global::resolvedModel(chat).toStdString(), testCase.model) << where;
    }
}

TEST_F(VendorFixture, BuiltInVendorsComeInOrderAndCannotBeEdited) {
    QStringList ids;
    for (const auto& vendor : Global::builtInVendors()) {
        ids.append(vendor->id);
        EXPECT_FALSE(vendor->editable) << vendor->id.toStdString();
        EXPECT_TRUE(vendor->apiKey.isEmpty());
        EXPECT_TRUE(vendor->agentCommand.isEmpty());
    }
    // The comparison is exact, so adding, dropping or moving a built-in vendor has to be matched
    // here.
    EXPECT_EQ(ids, (QStringList{"open_ai", "anthropic_ai", "google_ai", "openrouter_ai",
                                "deepseek_ai", "github_copilot_ai", "codex_cli", "ollama"}));
    // Two calls must give the same list object, not equal copies, so references into it stay good
    // between calls.
    EXPECT_EQ(&Global::builtInVendors(), &Global::builtInVendors());
    const auto& ollama = Global::builtInVendors().back();
    EXPECT_EQ(ollama->host, QStringLiteral("http://localhost:11434"));
    EXPECT_EQ(ollama->subPath, QStringLiteral("/v1"));
}

// One vendor object is asked again after each change of the option, which shows that
// resolvedHost() looks the option up on each call. An empty option counts as unset.
TEST_F(VendorFixture, OllamaHostComesFromItsVendorOptionWhenSet) {
    const auto ollama = Global::resolvedVendor({QStringLiteral("ollama"), {}});
    EXPECT_EQ(ollama->resolvedHost(), QStringLiteral("http://localhost:11434"));
    Settings::setDefaultVendorOption(QStringLiteral("ollama"), QStringLiteral("host"), QString());
    EXPECT_EQ(ollama->resolvedHost(), QStringLiteral("http://localhost:11434"));
    Settings::setDefaultVendorOption(QStringLiteral("ollama"), QStringLiteral("host"),
                                     QStringLiteral("http://gpu-box:11434"));
    EXPECT_EQ(ollama->resolvedHost(), QStringLiteral("http://gpu-box:11434"));

    // The option has no effect on a configured vendor: "my_vendor", first in the fixture's list,
    // keeps the host it was made with.
    Settings::setDefaultVendorOption(QStringLiteral("my_vendor"), QStringLiteral("host"),
                                     QStringLiteral("http://elsewhere"));
    EXPECT_EQ(Global::configuredVendors().front()->resolvedHost(),
              QStringLiteral("https://llm.example"));
}

// A value of the wrong type is dropped, not converted: the number 42 leaves the host empty, not
// "42". An API key in the dictionary is ignored, and a vendor read this way is editable without
// the dictionary saying so.
TEST_F(VendorFixture, DictionaryFormReadsOnlyStrings) {
    const VendorModel vendor = VendorModel::fromDictionary({
        {QStringLiteral("id"), QStringLiteral("acp_agent")},
        {QStringLiteral("name"), QStringLiteral("Agent")},
        {QStringLiteral("host"), 42},
        {QStringLiteral("agentCommand"), QStringLiteral("agent --stdio")},
        {QStringLiteral("apiKey"), QStringLiteral("sk-should-not-load")},
    });
    EXPECT_EQ(vendor.id, QStringLiteral("acp_agent"));
    EXPECT_TRUE(vendor.host.isEmpty());
    EXPECT_TRUE(vendor.apiKey.isEmpty());
    EXPECT_TRUE(vendor.editable);
    EXPECT_EQ(vendor.agentCommand, QStringLiteral("agent --stdio"));
    EXPECT_FALSE(vendor.tmpAuthKey.has_value());
    // Keys are present even when their values are empty, as host is here. The API key, the agent
    // environment and the temporary key have none, which keeps them out of whatever is saved from
    // this form.
    EXPECT_EQ(vendor.dictionaryRepresentation().keys(),
              (QStringList{"agentArguments", "agentCommand", "defaultModel", "host", "id", "name",
                           "subPath"}));
}

TEST_F(VendorFixture, ConfiguredVendorsRoundTripWithoutTheirSecrets) {
    auto agent =
        std::make_shared<VendorModel>(VendorModel{.id = QStringLiteral("acp_coder"),
                                                  .name = QStringLiteral("Coder"),
                                                  .apiKey = QStringLiteral("sk-live-123"),
                                                  .agentCommand = QStringLiteral("coder"),
                                                  .agentArguments = QStringLiteral("--acp"),
                                                  .agentEnvironment = QStringLiteral("TOKEN=abc")});
    // With this the vendor carries three secrets, each with a text of its own that can be searched
    // for in the file.
    agent->tmpAuthKey = QStringLiteral("copilot-token");
    Global::configuredVendors().append(agent);
    Settings::saveAIVendors();
    // Saving may still be under way in the background; the file is read directly below, so the
    // write has to land first.
    BackgroundFileWriter::shared().flush();

    QFile file(defaultsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // Shows that the vendor did reach the file; without it, an empty file would pass the search
    // for secrets.
    EXPECT_TRUE(written.contains("acp_coder"));
    for (const char* secret : {"sk-live-123", "TOKEN=abc", "copilot-token"}) {
        EXPECT_FALSE(written.contains(secret)) << secret;
    }

    // As after a restart.
    UserDefaults::setStandard(std::make_shared<UserDefaults>(defaultsPath()));
    // Global::configuredVendors() still holds the agent with its secrets in memory, so the list is
    // read through Settings from the new defaults instance.
    const VendorList read = Settings::aiVendors();
    ASSERT_EQ(read.size(), 3);
    EXPECT_EQ(read[0]->id, QStringLiteral("my_vendor"));
    EXPECT_EQ(read[1]->name, QStringLiteral("Impostor"));
    // The dictionary form covers the saved fields only, so the two match although the secrets were
    // lost on the way.
    EXPECT_EQ(read[2]->dictionaryRepresentation(), agent->dictionaryRepresentation());
    EXPECT_TRUE(read[2]->apiKey.isEmpty());
    EXPECT_TRUE(read[2]->agentEnvironment.isEmpty());
}

// Stored vendors are read all or none: the number 7 in the list discards the valid entry before it
// too. A value that is no list at all also reads as no vendors.
TEST_F(VendorFixture, StoredVendorsWithOneBadEntryReadAsNone) {
    // A failed store must stop the test, since the empty result expected below would then prove
    // nothing.
    ASSERT_TRUE(UserDefaults::standard()->setObject(
        Settings::Key::aiVendors,
        QVariantList{QVariantMap{{QStringLiteral("id"), QStringLiteral("a")}}, 7}));
    EXPECT_TRUE(Settings::aiVendors().isEmpty());
    ASSERT_TRUE(UserDefaults::standard()->setObject(Settings::Key::aiVendors,
                                                    QStringLiteral("not a list")));
    EXPECT_TRUE(Settings::aiVendors().isEmpty());
}

TEST_F(VendorFixture, SecretsLiveInTheKeychain) {
    KeychainStore keychain;
    VendorModel vendor{.id = QStringLiteral("acp_coder")};
    vendor.storeAPIKey(QStringLiteral("sk-live-123"), keychain);
    vendor.storeAgentEnvironment(QStringLiteral("TOKEN=abc"), keychain);
    EXPECT_EQ(keychain.get(QStringLiteral("quillmar_acp_coder_secret")),
              QStringLiteral("sk-live-123"));

    // Items are found by vendor id alone: "acp_coder" gives "quillmar_acp_coder_secret" for the
    // key and "quillmar_acp_coder_agent_env" for the environment. A second object with the same id
    // therefore loads what the first one stored.
    VendorModel reloaded{.id = QStringLiteral("acp_coder")};
    reloaded.loadKeychainValues(keychain);
    EXPECT_EQ(reloaded.apiKey, QStringLiteral("sk-live-123"));
    EXPECT_EQ(reloaded.agentEnvironment, QStringLiteral("TOKEN=abc"));

    // A refused write says so, keeps the value in memory and the old item.
    {
        // The keyring is locked only within these braces, so the reload after them reads the items
        // again.
        const test::LockedKeyring locked;
        const auto refused = vendor.storeAPIKey(QStringLiteral("sk-new"), keychain);
        ASSERT_FALSE(refused);
        // The error is the description of the keychain's last result code, so it is compared
        // before the next write can change that code.
        EXPECT_EQ(refused.error(), keychainStatusDescription(keychain.lastResultCode()));
        EXPECT_EQ(vendor.apiKey, QStringLiteral("sk-new"));
        EXPECT_FALSE(vendor.storeAgentEnvironment(QStringLiteral("TOKEN=new"), keychain));
    }
    reloaded.loadKeychainValues(keychain);
    EXPECT_EQ(reloaded.apiKey, QStringLiteral("sk-live-123"));
    EXPECT_EQ(reloaded.agentEnvironment, QStringLiteral("TOKEN=abc"));
    EXPECT_EQ(VendorModel::keychainWriteFailure(QStringLiteral("locked")),
              QStringLiteral("The key could not be saved in the keyring: locked"));

    // A deleted vendor takes both secrets along; twice is no error.
    ASSERT_TRUE(vendor.deleteKeychainValues(keychain));
    EXPECT_FALSE(keychain.get(QStringLiteral("quillmar_acp_coder_secret")).has_value());
    EXPECT_FALSE(keychain.get(QStringLiteral("quillmar_acp_coder_agent_env")).has_value());
    EXPECT_TRUE(vendor.deleteKeychainValues(keychain));

    // The two setters treat empty text differently: an empty environment removes its item, while
    // an empty API key is kept as an item with empty text.
    ASSERT_TRUE(vendor.storeAgentEnvironment(QString(), keychain));
    vendor.storeAPIKey(QString(), keychain);
    EXPECT_FALSE(keychain.get(QStringLiteral("quillmar_acp_coder_agent_env")).has_value());
    // get() returns an optional, so this passes only if the item exists and is empty; a missing
    // item would not compare equal.
    EXPECT_EQ(keychain.get(QStringLiteral("quillmar_acp_coder_secret")), QString());
    // This object still holds the old values, so loading has to overwrite them with empty ones,
    // for a missing item as well as for an empty one.
    reloaded.loadKeychainValues(keychain);
    EXPECT_TRUE(reloaded.apiKey.isEmpty());
    EXPECT_TRUE(reloaded.agentEnvironment.isEmpty());
    keychain.clear();
}

// Needs no fixture, as it reads fixed text. The length catches most edits in the middle, while
// both ends and the five line breaks, which make six lines, pin the shape.
TEST(ChatTitlePrompt, IsTheFullInstruction) {
    const QString& prompt = Global::chatTitlePrompt();
    EXPECT_EQ(prompt.size(), 344);
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("You are a Chat-Title Generator. Read the the ")));
    EXPECT_EQ(prompt.count(QLatin1Char('\n')), 5);
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("no extra words.")));
}

} // namespace
} // namespace quillmar
