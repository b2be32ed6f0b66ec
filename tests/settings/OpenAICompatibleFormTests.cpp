/*
 * Drives the vendor form against both kinds of vendor: built-in ones, where only the key, model
 * and default switch are used, and custom ones, whose fields can all be edited. A test configures
 * the form with a vendor, fills a field, calls the matching commit method and then reads back the
 * vendor object, the stored settings or the secret store. Alerts are collected as text instead of
 * being shown. The model menu is tested against a loopback HTTP server, so those tests wait for
 * answers to arrive through the event loop.
 */
#include "LoopbackHttpServer.h"
#include "VendorTestSupport.h"
#include "platform/core/UserDefaults.h"
#include "settings/OpenAICompatibleConfigView.h"
#include "settings/VendorModelMenu.h"
#include "storage/AIVendorSettings.h"
#include "storage/Global.h"
#include "storage/Settings.h"
#include "support/LockedKeyring.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace quillmar {
namespace {

class OpenAICompatibleFormTests : public test::VendorTest {
protected:
    OpenAICompatibleFormTests() {
        // The service and the alert presenter are set before view() is called, so no part of the
        // form runs without them.
        form.setLLMService(service);
        form.setAlertPresenter([this](const QString& message, const QString& text) {
            // Title and text are joined with a colon, which is why the expected alerts start with
            // "Error: ".
            alerts.append(message + ": " + text);
        });
        form.view();
    }

    // Puts a custom vendor in the shared list and saves it, as the commit tests read the stored
    // list back. The same object is returned, so a test can also follow changes to it directly.
    // Tests with a server pass its address as the host.
    std::shared_ptr<VendorModel> addCustomVendor(const QString& host = "http://localhost:3006") {
        auto vendor = std::make_shared<VendorModel>(
            VendorModel::fromDictionary({{"id", "c0ffee00-0000-4000-8000-000000000001"},
                                         {"name", "Custom LLM"},
                                         {"host", host},
                                         {"subPath", "/v1"}}));
        Global::configuredVendors().append(vendor);
        Settings::saveAIVendors();
        return vendor;
    }

    // Flattens one menu level into text with "-" for a separator, so order and grouping can be
    // compared at once. A submenu appears only by its title; its own entries need another call on
    // its menu.
    static QStringList titles(const QMenu* menu) {
        QStringList result;
        for (const QAction* action : menu->actions()) {
            result.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return result;
    }

    OpenAICompatibleConfigView form;
};

TEST_F(OpenAICompatibleFormTests, BuiltInVendorTakesOnlyAKeyWhichGoesToTheKeychain) {
    const auto openAI = builtIn("open_ai");
    form.configure(openAI);
    EXPECT_FALSE(form.vendorNameTextField()->isEnabled());
    EXPECT_FALSE(form.vendorHostTextField()->isEnabled());
    EXPECT_FALSE(form.vendorSubPathTextField()->isEnabled());
    EXPECT_TRUE(form.vendorAPIKeyTextField()->isEnabled());
    EXPECT_EQ(form.vendorAPIKeyTextField()->echoMode(), QLineEdit::Password);

    form.vendorAPIKeyTextField()->setText("sk-test");
    form.commitAPIKey();
    EXPECT_EQ(openAI->apiKey, "sk-test");
    EXPECT_EQ(storedSecret("open_ai"), "sk-test");
    // Saving a key for a built-in vendor must not write a vendor list to the preferences; the key
    // goes to the secret store under the vendor's id.
    EXPECT_FALSE(UserDefaults::standard()->objectForKey("ai_vendors").isValid());

    // The guard behind the disabled fields: the text is reset with an alert.
    form.vendorNameTextField()->setText("Mine");
    form.commitName();
    EXPECT_EQ(form.vendorNameTextField()->text(), "OpenAI");
    EXPECT_EQ(openAI->name, "OpenAI");
    EXPECT_EQ(alerts, QStringList{"Error: You cannot edit the default vendor, please create a new "
                                  "vendor instead."});
}

TEST_F(OpenAICompatibleFormTests, CustomVendorFieldsAreStoredAsTyped) {
    const auto vendor = addCustomVendor();
    form.configure(vendor);
    EXPECT_TRUE(form.vendorHostTextField()->isEnabled());
    // An empty host is accepted without an alert, and the spaces around "/api" below are kept, as
    // nothing is trimmed.
    form.vendorHostTextField()->clear();
    form.commitHost();
    form.vendorSubPathTextField()->setText(" /api ");
    form.commitSubPath();
    // Reads the list from the settings and not from the vendor object, which proves that the
    // commits saved it.
    const VendorList stored = Settings::aiVendors();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0]->host, "");
    EXPECT_EQ(stored[0]->subPath, " /api ");
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(OpenAICompatibleFormTests, ChosenModelAndDefaultVendorAreStored) {
    form.configure(builtIn("open_ai"));
    form.selectModel("gpt-test");
    // For a built-in vendor the model is stored as an option under the vendor's id, whereas a
    // custom vendor carries it in its own stored entry, as checked further down.
    EXPECT_EQ(Settings::defaultVendorOption("open_ai", "default_model"), "gpt-test");
    EXPECT_EQ(form.vendorDefaultModelButton()->text(), "gpt-test");

    const auto vendor = addCustomVendor();
    form.configure(vendor);
    form.selectModel("llama");
    EXPECT_EQ(form.vendorDefaultModelButton()->text(), "llama");
    // Stored at once, so it is there at the next launch.
    EXPECT_EQ(Settings::aiVendors()[0]->defaultModel, "llama");

    // The first click stores this vendor's id as the default; the second removes the value
    // altogether instead of storing an empty one.
    form.defaultVendorSwitch()->click();
    EXPECT_EQ(UserDefaults::standard()->stringForKey("default_vendor"), vendor->id);
    form.defaultVendorSwitch()->click();
    EXPECT_FALSE(UserDefaults::standard()->stringForKey("default_vendor"));
}

// The vendor's endpoint is a loopback server answering the model list.
TEST_F(OpenAICompatibleFormTests, ModelMenuShowsCachedModelsThenTheFetchedOnes) {
    // Declared before the server because the handler refers to it; locals are destroyed in reverse
    // order, so it outlives the server.
    QByteArray models = R"({"object":"list","data":[
        {"id":"llama-3","object":"model","created":0,"owned_by":"me"},
        {"id":"mistral-instruct","object":"model","created":0,"owned_by":"me"}]})";
    test::LoopbackHttpServer server(
        [&](const std::shared_ptr<test::LoopbackHttpServer::Exchange>& exchange) {
            exchange->respond(200, "application/json", models);
        });
    const auto vendor = addCustomVendor(QString::fromLatin1(server.baseUrl()));
    form.configure(vendor);
    QMenu* menu = form.modelMenu().menu();

    form.showModelMenu();
    // Nothing is cached for this vendor yet, so the menu opens with a placeholder until the answer
    // arrives.
    EXPECT_EQ(titles(menu), QStringList{"Loading..."});
    ASSERT_TRUE(test::waitUntil([&] { return titles(menu).contains("llama-3"); }));
    // The request path is the vendor's sub path "/v1" followed by "/models".
    EXPECT_EQ(server.requests().front().path, "/v1/models");
    // The two fetched models are split: llama-3 stands in the menu itself, and mistral-instruct
    // goes into the submenu behind the separator.
    EXPECT_EQ(titles(menu), (QStringList{"llama-3", "-", "Other models"}));
    EXPECT_EQ(titles(menu->actions()[2]->menu()), QStringList{"mistral-instruct"});
    ASSERT_TRUE(test::waitUntil([&] { return menu->isVisible(); }));
    // The fetched list is not cached while the menu is open. Hiding the menu stores it, so the
    // cache is checked on both sides of hide().
    EXPECT_TRUE(Settings::vendorModels(vendor->id).isEmpty());
    menu->hide();
    // As the service delivers them: sorted descending.
    EXPECT_EQ(Settings::vendorModels(vendor->id), (QStringList{"mistral-instruct", "llama-3"}));

    // The same list again leaves the open menu as it is and caches nothing.
    Settings::setVendorModels({"llama-3", "mistral-instruct"}, vendor->id);
    // The cache now holds the same two models in ascending order, while the service delivers them
    // descending. The order therefore tells later whether the cache was written again.
    form.showModelMenu();
    // Kept to compare by address: a rebuilt menu would have a different first action even with the
    // same titles.
    QAction* first = menu->actions().front();
    // This only shows that the second request reached the server, not that the form has handled
    // the answer.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 2; }));
    // A listing asked for after that answer was sent is delivered after it.
    bool laterDelivered = false;
    const auto later =
        service->fetchModels(vendor, [&](const QStringList&) { laterDelivered = true; });
    ASSERT_TRUE(test::waitUntil([&] { return laterDelivered; }));
    EXPECT_EQ(menu->actions().front(), first);
    EXPECT_TRUE(menu->isVisible());
    // Still ascending, so the descending list from the service was not stored over it.
    EXPECT_EQ(Settings::vendorModels(vendor->id), (QStringList{"llama-3", "mistral-instruct"}));

    // Picking an entry sets the vendor's default model and the button text, the same result as
    // selectModel().
    first->trigger();
    EXPECT_EQ(vendor->defaultModel, "llama-3");
    EXPECT_EQ(form.vendorDefaultModelButton()->text(), "llama-3");
    menu->hide();
}

// A host that forms no address ends the listing with its error at once, so
// the menu never waits on "Loading..." for an answer that cannot come.
TEST_F(OpenAICompatibleFormTests, ModelMenuShowsAConfigurationErrorInsteadOfWaiting) {
    const auto vendor = addCustomVendor(QStringLiteral("not a host"));
    form.configure(vendor);
    QMenu* menu = form.modelMenu().menu();
    form.showModelMenu();
    ASSERT_TRUE(test::waitUntil([&] { return !alerts.isEmpty(); }));
    EXPECT_TRUE(alerts.front().contains(u"\"not a host\" is not a web address"))
        << alerts.front().toStdString();
    // Waiting here accepts a menu that closes either before or after the alert is delivered.
    ASSERT_TRUE(test::waitUntil([&] { return !menu->isVisible(); }));
}

// A key the keyring refuses is reported; leaving the field again unchanged
// writes (and reports) nothing more.
TEST_F(OpenAICompatibleFormTests, AKeyTheKeyringRefusesIsReported) {
    const auto vendor = addCustomVendor();
    form.configure(vendor);
    // Made after configure() and alive until the test ends, so both commits below meet a keyring
    // that refuses.
    const test::LockedKeyring locked;
    form.vendorAPIKeyTextField()->setText("sk-new");
    form.commitAPIKey();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.front().startsWith("Error: The key could not be saved in the keyring: "))
        << alerts.front().toStdString();
    // The text is the same as at the failed commit, so there is no second attempt and the count
    // stays at one.
    form.commitAPIKey();
    EXPECT_EQ(alerts.size(), 1);
}

} // namespace
} // namespace quillmar
