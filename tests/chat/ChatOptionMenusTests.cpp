// The vendor, model and Codex option menus below a chat's input, against a
// loopback vendor that lists its models.
#include "ChatPaneFixture.h"
#include "LoopbackHttpServer.h"
#include "agents/ACPAgentService.h"
#include "agents/CodexCLIService.h"
#include "assistant/LLMService.h"
#include "chat/ChatOptionMenus.h"
#include "llm/client/CancellableRequest.h"
#include "storage/Global.h"
#include "storage/Settings.h"
#include "storage/SettingsWindowOpener.h"
#include "storage/VendorModel.h"

#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <nlohmann/json.hpp>

namespace quillmar::test {
namespace {

using json = nlohmann::json;

// Shows separators as "---", so one list comparison checks a menu's entries, their order and its
// divisions.
QStringList titles(const QMenu* menu) {
    QStringList result;
    for (const QAction* action : menu->actions())
        result.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    return result;
}

// Finds the first entry with exactly this text, or null. The tests use the result at once, so the
// title has to be in the menu.
QAction* actionTitled(const QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

// Builds the body of a models listing with the ids in the given order, so the order seen in a menu
// is the chat's own work and not the server's.
QByteArray modelList(const QStringList& ids) {
    json data = json::array();
    for (const QString& id : ids)
        data.push_back({{"id", id.toStdString()}, {"object", "model"}, {"owned_by", "test"}});
    return QByteArray::fromStdString(json{{"object", "list"}, {"data", data}}.dump());
}

// Answers with the built-in options of the asked model, without the program.
class BuiltInCodexService : public CodexCLIService {
public:
    // Calls the completion before returning, so the Codex buttons can be checked right after
    // updateInputBar() without waiting. The asked models are kept in order, which shows the name
    // the service was given.
    void fetchModelOptions(const QString& model,
                           std::function<void(const CodexCLIModelOptions&)> completion) override {
        asked.append(model);
        completion(CodexCLIModelOptions::builtInOptions(model));
    }
    QStringList asked;
};

// Holds each model listing until the test answers it.
class HeldACPService : public ACPAgentService {
public:
    std::shared_ptr<CancellableRequest>
    fetchModels(VendorModel&, std::function<void(const QList<ACPModelInfo>&)> completion) override {
        // The completion stays in the list whatever becomes of the returned request. A test can
        // therefore answer an older listing after a newer one has begun; index 0 is the oldest.
        completions.append(std::move(completion));
        return std::make_shared<NoOpCancellableRequest>();
    }
    void answer(qsizetype index, const QStringList& ids) {
        QList<ACPModelInfo> models;
        for (const QString& id : ids)
            models.append({id, id});
        completions.at(index)(models);
    }
    QList<std::function<void(const QList<ACPModelInfo>&)>> completions;
};

// Gives each test an empty chat file, a vendor with no stored models and a settings opener that
// records the pages asked for. The tests open the chat themselves through
// openWithRecordedAlerts(), after setting up any server they need.
class ChatOptionMenusTest : public ChatPaneFixture {
protected:
    void SetUp() override {
        ChatPaneFixture::SetUp();
        Settings::setVendorModels({}, vendor->id);
        InstalledService<SettingsWindowOpener>::install(opener);
        url = writeChat(QStringLiteral("Menus.llm"), {});
    }
    void TearDown() override {
        // The installed opener is shared by the whole program, so it is taken out again before the
        // fixture is torn down.
        InstalledService<SettingsWindowOpener>::install(nullptr);
        ChatPaneFixture::TearDown();
    }

    // Opens the chat with a service whose alerts are recorded.
    void openWithRecordedAlerts() {
        // The chat has to be open first, because the service is set on the opened chat. The input
        // bar is refreshed last, so that it already works with the replaced services.
        openChat(url);
        LLMService::Environment environment;
        environment.showAlert = [this](const QString&, const QString& text) {
            alerts.append(text);
        };
        // The service gets plain pointers to members of this fixture, which have to stay alive for
        // as long as it uses them.
        environment.codex = &codex;
        environment.acp = &acp;
        chat().setService(std::make_shared<LLMService>(environment));
        pane->updateInputBar();
    }

    ChatOptionMenus& menus() const { return pane->optionMenus(); }

    QUrl url;
    QStringList alerts;
    BuiltInCodexService codex;
    HeldACPService acp;
    std::shared_ptr<RecordingSettingsOpener> opener = std::make_shared<RecordingSettingsOpener>();
};

TEST_F(ChatOptionMenusTest, FirstModelMenuShowsLoadingThenReopensWithTheListedModels) {
    LoopbackHttpServer server([](const auto& exchange) {
        exchange->respond(200, "application/json",
                          modelList({"gpt-a", "gpt-4o-2024-08-06", "gpt-b", "o1-preview"}));
    });
    setVendorHost(QString::fromLatin1(server.baseUrl()));
    openWithRecordedAlerts();

    QTest::mouseClick(pane->aiModelButton(), Qt::LeftButton);
    QMenu* menu = menus().modelMenu();
    // The click has returned although the menu is open, so the menu does not block, and the
    // entries can be read while the request is still running.
    EXPECT_EQ(titles(menu), QStringList{"Loading..."});
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(pane->stopButton()->isVisible());

    // Sorted descending, dated and preview ids under "Other models".
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible() && titles(menu).size() > 1; }));
    // In descending order "b" comes before "a", and both come before the digit in "gpt-4o". The
    // stored list below keeps all four ids in one such order, with "o1-preview" first; only the
    // menu splits them.
    EXPECT_EQ(titles(menu), (QStringList{"gpt-b", "gpt-a", "---", "Other models"}));
    const QMenu* other = actionTitled(menu, "Other models")->menu();
    EXPECT_EQ(titles(other), (QStringList{"o1-preview", "gpt-4o-2024-08-06"}));
    EXPECT_FALSE(pane->stopButton()->isVisible());
    EXPECT_EQ(Settings::vendorModels(vendor->id),
              (QStringList{"o1-preview", "gpt-b", "gpt-a", "gpt-4o-2024-08-06"}));

    // Triggering an action from code does not close the menu as a click would, so the test hides
    // it itself.
    actionTitled(other, "gpt-4o-2024-08-06")->trigger();
    menu->hide();
    EXPECT_EQ(chat().model, "gpt-4o-2024-08-06");
    EXPECT_EQ(pane->aiModelButton()->text(), "gpt-4o-2024-08-06");
    EXPECT_EQ(readChat(url)->model, "gpt-4o-2024-08-06");

    // The stored list shows at once the next time.
    QTest::mouseClick(pane->aiModelButton(), Qt::LeftButton);
    EXPECT_EQ(titles(menu), (QStringList{"gpt-b", "gpt-a", "---", "Other models"}));
    // The stored list does not replace the request: the second click asks the server again.
    // Waiting for the stop button to go lets that listing finish before the alerts are checked and
    // the server goes away.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !pane->stopButton()->isVisible(); }));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ChatOptionMenusTest, AnAgentsListIsNeverSplitAndAnOlderListingIsDropped) {
    auto agent = std::make_shared<VendorModel>();
    agent->id = QStringLiteral("acp_menu_test");
    agent->name = QStringLiteral("Agent");
    // The list of vendors is global, so the agent is removed from it at the end of the test.
    Global::configuredVendors().append(agent);
    Settings::setVendorModels({}, agent->id);
    openWithRecordedAlerts();
    chat().vendor = agent->id;

    QTest::mouseClick(pane->aiModelButton(), Qt::LeftButton);
    QMenu* menu = menus().modelMenu();
    // Closed so that the next click opens the menu anew and starts a second listing while the
    // first is still unanswered.
    menu->hide();
    QTest::mouseClick(pane->aiModelButton(), Qt::LeftButton);
    ASSERT_EQ(acp.completions.size(), 2);
    // The answer to the first listing arrives after the second has started. It must neither fill
    // the menu nor end the loading state, which now belongs to the second.
    acp.answer(0, {"old-model"});
    EXPECT_EQ(titles(menu), QStringList{"Loading..."});
    EXPECT_TRUE(pane->stopButton()->isVisible());

    acp.answer(1, {"agent-2024-01-01", "agent-preview", "agent"});
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible() && titles(menu).size() == 3; }));
    // The agent's own order is kept: sorted descending, "agent-preview" would come first. The
    // dated and preview ids also stay in the main list.
    EXPECT_EQ(titles(menu), (QStringList{"agent-2024-01-01", "agent-preview", "agent"}));
    EXPECT_FALSE(pane->stopButton()->isVisible());
    Global::configuredVendors().removeAll(agent);
}

TEST_F(ChatOptionMenusTest, FailedListingsCloseTheMenuAndAlertUnlessTheUserStoppedThem) {
    // The handler refers to these two variables. Locals are destroyed in reverse order, so
    // declaring them before the server makes them outlive it.
    std::shared_ptr<LoopbackHttpServer::Exchange> held;
    bool answer = false;
    LoopbackHttpServer server([&](const auto& exchange) {
        if (answer)
            exchange->respond(500, "application/json", R"({"error":{"message":"down"}})");
        else
            held = exchange;
    });
    setVendorHost(QString::fromLatin1(server.baseUrl()));
    // Stores a list, unlike SetUp, so that the end of the test can tell whether a failed request
    // overwrote it.
    Settings::setVendorModels({"kept-model"}, vendor->id);
    openWithRecordedAlerts();
    QMenu* menu = menus().modelMenu();

    // Stopped by the user: the menu closes, nothing is reported.
    QTest::mouseClick(pane->aiModelButton(), Qt::LeftButton);
    // Waits until the request has reached the server, so that the stop below ends a listing that
    // is really under way. Keeping the exchange leaves it unanswered.
    ASSERT_TRUE(waitUntil([&] { return held != nullptr; }));
    ASSERT_TRUE(pane->stopButton()->isVisible());
    QTest::mouseClick(pane->stopButton(), Qt::LeftButton);
    EXPECT_FALSE(pane->stopButton()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); }));
    // Lets events that are already queued run, so that an alert posted by the stop would be seen
    // by the next check.
    QTest::qWait(0);
    EXPECT_TRUE(alerts.isEmpty());

    // A failed request: one alert, the stored list stays.
    answer = true;
    QTest::mouseClick(pane->aiModelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return alerts.size() == 1; }));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(pane->stopButton()->isVisible());
    EXPECT_EQ(Settings::vendorModels(vendor->id), QStringList{"kept-model"});
}

// The failure is found before any request starts, but the alert may come after the click has
// returned, hence the wait. Its text has to contain the host as it was entered.
TEST_F(ChatOptionMenusTest, AVendorThatCannotBeReachedSaysWhyInsteadOfLoadingForEver) {
    setVendorHost(QStringLiteral("::not a host::"));
    openWithRecordedAlerts();

    QTest::mouseClick(pane->aiModelButton(), Qt::LeftButton);
    // Nothing runs, so there is nothing to stop.
    EXPECT_FALSE(pane->stopButton()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return alerts.size() == 1; }));
    EXPECT_TRUE(alerts.front().contains("::not a host::")) << alerts.front().toStdString();
    EXPECT_FALSE(menus().modelMenu()->isVisible());
}

TEST_F(ChatOptionMenusTest, AKeyedVendorWithoutItsKeyOpensTheVendorSettings) {
    openWithRecordedAlerts();
    chat().vendor = QStringLiteral("deepseek_ai");
    chat().model.clear();
    QTest::mouseClick(pane->aiModelButton(), Qt::LeftButton);
    // The page is recorded before the click returns, while the menu may close a little later. The
    // settings page takes the place of an alert.
    EXPECT_EQ(opener->pages, QList{SettingsWindowOpener::Page::AIVendors});
    ASSERT_TRUE(waitUntil([&] { return !menus().modelMenu()->isVisible(); }));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ChatOptionMenusTest, TheVendorMenuListsEveryVendorAndSetsTheChosenOnesDefaultModel) {
    openWithRecordedAlerts();
    QTest::mouseClick(pane->aiVendorButton(), Qt::LeftButton);
    QMenu* menu = menus().vendorMenu();
    ASSERT_TRUE(menu->isVisible());
    QStringList expected;
    // Taken from the vendor list itself, so the test follows changes to the built-in vendors. The
    // fixture's own vendor comes after them.
    for (const auto& builtIn : Global::builtInVendors())
        expected.append(builtIn->name);
    expected << "Loopback"
             << "---"
             << "Add Vendor...";
    EXPECT_EQ(titles(menu), expected);

    actionTitled(menu, "Loopback")->trigger();
    EXPECT_EQ(chat().vendor, vendor->id);
    // The model the chat was opened with is not carried over to the newly chosen vendor.
    EXPECT_EQ(pane->aiModelButton()->text(), "Choose a model...");

    // The Codex default model "o3" is retired: the chat gets the current one.
    Settings::setDefaultVendorOption(QStringLiteral("codex_cli"), QStringLiteral("default_model"),
                                     QStringLiteral("o3"));
    // The menu is searched by title, so the vendor's name is looked up from its id.
    const auto codexVendor = Global::resolvedVendor({QStringLiteral("codex_cli"), QString()});
    actionTitled(menu, codexVendor->name)->trigger();
    EXPECT_EQ(chat().vendor, "codex_cli");
    EXPECT_EQ(chat().model, "gpt-5.5");
    EXPECT_EQ(readChat(url)->model, "gpt-5.5");
    Settings::setDefaultVendorOption(QStringLiteral("codex_cli"), QStringLiteral("default_model"),
                                     QString());

    // An id that is gone: found by its title, else the first built-in vendor.
    menus().chooseVendor(QStringLiteral("gone"), QStringLiteral("Loopback"));
    EXPECT_EQ(chat().vendor, vendor->id);
    menus().chooseVendor(QStringLiteral("gone"), QStringLiteral("gone"));
    EXPECT_EQ(chat().vendor, Global::builtInVendors().front()->id);

    QTest::mouseClick(pane->aiVendorButton(), Qt::LeftButton);
    actionTitled(menu, "Add Vendor...")->trigger();
    // Exactly one page is recorded, so none of the vendor choices before this one opened the
    // settings.
    EXPECT_EQ(opener->pages, QList{SettingsWindowOpener::Page::AIVendors});
}

// The chat is still open when its file disappears. Choosing a model must then leave the model in
// memory as it was, and must not bring the file back by saving.
TEST_F(ChatOptionMenusTest, ChoicesForADeletedChatFileAreIgnored) {
    openWithRecordedAlerts();
    ASSERT_TRUE(QFile::remove(url.toLocalFile()));
    menus().useAIModel(QStringLiteral("gpt-new"));
    EXPECT_EQ(chat().model, "gpt-test");
    EXPECT_FALSE(QFile::exists(url.toLocalFile()));
}

TEST_F(ChatOptionMenusTest, CodexButtonsFollowTheModelsReasoningAndSpeedOptions) {
    openWithRecordedAlerts();
    QToolButton* reasoning = menus().codexReasoningButton();
    QToolButton* speed = menus().codexSpeedButton();
    EXPECT_FALSE(reasoning->isVisible());
    EXPECT_FALSE(speed->isVisible());

    // Pairs the model stored in the chat with the one the button shows. They differ only for "o3",
    // which is shown as "gpt-5.5"; of these three, only that row has a speed choice.
    struct Row {
        const char* model;
        const char* shownModel;
        const char* reasoningTitle;
        bool hasSpeed;
    };
    for (const Row& row : {Row{"o3", "gpt-5.5", "Medium", true},
                           Row{"gpt-5.4-mini", "gpt-5.4-mini", "Medium", false},
                           Row{"gpt-5.3-codex-spark", "gpt-5.3-codex-spark", "High", false}}) {
        SCOPED_TRACE(row.model);
        chat().vendor = QStringLiteral("codex_cli");
        chat().model = QString::fromLatin1(row.model);
        pane->updateInputBar();
        EXPECT_EQ(pane->aiModelButton()->text(), row.shownModel);
        // The options are asked for under the shown name, so "o3" never reaches the service.
        EXPECT_EQ(codex.asked.last(), row.shownModel);
        EXPECT_TRUE(reasoning->isVisible());
        EXPECT_EQ(reasoning->text(), row.reasoningTitle);
        EXPECT_EQ(speed->isVisible(), row.hasSpeed);
    }

    // Reasoning: the chosen effort is marked and stored.
    chat().model = QStringLiteral("gpt-5.5");
    // The loop ended on a model whose effort is High. Going back to "gpt-5.5" starts from Medium,
    // so that choosing High below is a real change.
    pane->updateInputBar();
    QTest::mouseClick(reasoning, Qt::LeftButton);
    QMenu* efforts = menus().codexReasoningMenu();
    EXPECT_EQ(titles(efforts), (QStringList{"Low", "Medium", "High", "XHigh"}));
    EXPECT_TRUE(actionTitled(efforts, "Medium")->isChecked());
    EXPECT_EQ(actionTitled(efforts, "XHigh")->toolTip(),
              "Extra high reasoning depth for complex problems");
    actionTitled(efforts, "High")->trigger();
    efforts->hide();
    EXPECT_EQ(reasoning->text(), "High");
    // The file holds the lower-case value, not the title shown on the button.
    EXPECT_EQ(readChat(url)->codexReasoningEffort, "high");

    // Speed: "Fast" is stored, "Normal" removes it.
    EXPECT_EQ(speed->text(), "speed: Normal");
    QTest::mouseClick(speed, Qt::LeftButton);
    QMenu* speeds = menus().codexSpeedMenu();
    EXPECT_EQ(titles(speeds), (QStringList{"Normal", "Fast"}));
    EXPECT_TRUE(actionTitled(speeds, "Normal")->isChecked());
    actionTitled(speeds, "Fast")->trigger();
    speeds->hide();
    EXPECT_EQ(speed->text(), "speed: Fast");
    // The title and the stored value differ here: "Fast" is written as "priority".
    EXPECT_EQ(readChat(url)->codexServiceTier, "priority");
    QTest::mouseClick(speed, Qt::LeftButton);
    actionTitled(speeds, "Normal")->trigger();
    speeds->hide();
    // "Normal" is the absence of a tier, so nothing is stored for it, not even a name.
    EXPECT_EQ(readChat(url)->codexServiceTier, std::nullopt);

    // A tier the model does not offer is dropped; another vendor hides both.
    chat().codexServiceTier = QStringLiteral("priority");
    chat().model = QStringLiteral("gpt-5.4-mini");
    pane->updateInputBar();
    // Refreshing the input bar is enough to clear the tier, because "gpt-5.4-mini" has no speed
    // choice.
    EXPECT_EQ(chat().codexServiceTier, std::nullopt);
    chat().vendor = vendor->id;
    pane->updateInputBar();
    EXPECT_FALSE(reasoning->isVisible());
    EXPECT_FALSE(speed->isVisible());
    // The options of the last Codex model are dropped together with the buttons, so they cannot be
    // applied to the other vendor.
    EXPECT_FALSE(menus().codexModelOptions().has_value());
}

} // namespace
} // namespace quillmar::test
