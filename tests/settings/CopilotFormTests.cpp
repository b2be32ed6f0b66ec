#include "LoopbackHttpServer.h"
#include "VendorTestSupport.h"
#include "platform/core/UserDefaults.h"
#include "settings/CopilotAuthToken.h"
#include "settings/GitHubCopilotConfigView.h"
#include "settings/GitHubDeviceLogin.h"
#include "settings/GitHubEndpoints.h"
#include "settings/VendorModelMenu.h"
#include "storage/Settings.h"
#include "support/LockedKeyring.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <memory>
#include <vector>

namespace quillmar {
namespace {

using Exchange = test::LoopbackHttpServer::Exchange;

// GitHub's web and API hosts are a loopback server: the device code is
// issued at once, the access token after `pendingPolls` pending answers.
// While `holdPolls` is set, access-token requests wait in `heldPolls` for the
// test to answer them.
class CopilotFormTests : public test::VendorTest {
protected:
    CopilotFormTests()
        : server_([this](const std::shared_ptr<Exchange>& exchange) { answer(exchange); }) {
        const QString host = QString::fromLatin1(server_.baseUrl());
        static_cast<void>(UserDefaults::standard()->setObject(GitHubEndpoints::webHostKey, host));
        static_cast<void>(UserDefaults::standard()->setObject(GitHubEndpoints::apiHostKey, host));
        vendor = builtIn("github_copilot_ai");
        form.setLLMService(service);
        form.setAlertPresenter([this](const QString& title, const QString& text) {
            alerts.append(title + ": " + text);
        });
        form.setPollInterval(pollInterval);
        form.view();
        form.configure(vendor);
    }

    void answer(const std::shared_ptr<Exchange>& exchange) {
        const QByteArray path = exchange->request().path;
        if (path == "/login/device/code") {
            exchange->respond(200, "application/json",
                              R"({"device_code":"dc-1","user_code":"ABCD-1234",)"
                              R"("verification_uri":"https://github.com/login/device"})");
        } else if (path == "/login/oauth/access_token" && holdPolls) {
            heldPolls.push_back(exchange);
        } else if (path == "/login/oauth/access_token" && !tokenError.isEmpty()) {
            exchange->respond(200, "application/json", R"({"error":")" + tokenError + R"("})");
        } else if (path == "/login/oauth/access_token" && pendingPolls > 0) {
            --pendingPolls;
            exchange->respond(200, "application/json", R"({"error":"authorization_pending"})");
        } else if (path == "/login/oauth/access_token") {
            exchange->respond(200, "application/json",
                              R"({"access_token":"gho_issued","token_type":"bearer","scope":""})");
        } else {
            exchange->respond(401, "application/json", R"({"message":"Bad credentials"})");
        }
    }

    int requestsTo(const QByteArray& path) const {
        return static_cast<int>(std::count_if(server_.requests().begin(), server_.requests().end(),
                                              [&](const auto& r) { return r.path == path; }));
    }

    bool isConnected() const {
        return form.connectGithubButton()->text() == "Copilot is Connected";
    }

    // Runs the event loop until the poll timers due within that many
    // intervals have fired, and their polls have had a turn to go out.
    static bool letPollIntervalsPass(int intervals) {
        return test::waitForTimersDueWithin(intervals * pollInterval);
    }

    static constexpr std::chrono::milliseconds pollInterval{20};

    int pendingPolls = 0;
    QByteArray tokenError;
    bool holdPolls = false;
    std::vector<std::shared_ptr<Exchange>> heldPolls;
    test::LoopbackHttpServer server_;
    std::shared_ptr<VendorModel> vendor;
    GitHubCopilotConfigView form;
};

TEST_F(CopilotFormTests, ShowsConnectedStateOnlyWithAKey) {
    EXPECT_EQ(form.connectGithubButton()->text(), "Connect to GitHub");
    EXPECT_TRUE(form.settingsContainerView()->isHidden());
    EXPECT_TRUE(form.githubLoginContainerView()->isHidden());

    vendor->apiKey = "gho_existing";
    Settings::setDefaultVendorOption("github_copilot_ai", "default_model", "gpt-4.1");
    form.configure(vendor);
    EXPECT_EQ(form.connectGithubButton()->text(), "Copilot is Connected");
    EXPECT_FALSE(form.settingsContainerView()->isHidden());
    EXPECT_EQ(form.vendorDefaultModelButton()->text(), "gpt-4.1");

    // Already connected: Connect starts no sign-in, the only sender.
    form.startGitHubLogin();
    EXPECT_TRUE(form.findChildren<GitHubDeviceLogin*>().isEmpty());
    EXPECT_TRUE(server_.requests().empty());

    form.defaultVendorSwitch()->click();
    EXPECT_EQ(UserDefaults::standard()->stringForKey("default_vendor"), "github_copilot_ai");
    form.defaultVendorSwitch()->click();
    EXPECT_FALSE(UserDefaults::standard()->stringForKey("default_vendor"));
}

TEST_F(CopilotFormTests, DeviceCodeSignInStoresTheAccessTokenInTheKeychain) {
    pendingPolls = 1;
    testing::internal::CaptureStdout();
    form.startGitHubLogin();
    ASSERT_TRUE(test::waitUntil([&] { return !form.githubLoginContainerView()->isHidden(); }));
    EXPECT_EQ(form.githubUserCode()->text(), "ABCD-1234");
    EXPECT_FALSE(form.waitingIndicator()->isHidden());
    const bool connected = test::waitUntil([&] { return isConnected(); });
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(connected);

    EXPECT_EQ(vendor->apiKey, "gho_issued");
    EXPECT_EQ(storedSecret("github_copilot_ai"), "gho_issued");
    EXPECT_EQ(vendor->copilotTokenType, "bearer");
    EXPECT_TRUE(form.githubLoginContainerView()->isHidden());
    EXPECT_TRUE(form.waitingIndicator()->isHidden());
    EXPECT_FALSE(form.settingsContainerView()->isHidden());
    // The pending answer was logged, the token never.
    EXPECT_NE(output.find("[ERROR] requestAccessToken(_:):"), std::string::npos) << output;
    EXPECT_NE(output.find("JSON decoding error: "), std::string::npos);
    EXPECT_EQ(output.find("gho_issued"), std::string::npos);

    const auto& codeRequest = server_.requests().front();
    EXPECT_EQ(codeRequest.method, "POST");
    EXPECT_EQ(codeRequest.body, "client_id=Iv1.9d3f7c21e0a6b845");
    EXPECT_EQ(codeRequest.header("Accept"), "application/json");
    EXPECT_EQ(codeRequest.header("Content-Type"), "application/x-www-form-urlencoded");
    const auto& tokenRequest = server_.requests()[1];
    EXPECT_EQ(tokenRequest.path, "/login/oauth/access_token");
    QList<QByteArray> pairs = tokenRequest.body.split('&');
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(pairs,
              (QList<QByteArray>{"client_id=Iv1.9d3f7c21e0a6b845", "device_code=dc-1",
                                 "grant_type=urn:ietf:params:oauth:grant-type:device_code"}));
    EXPECT_EQ(requestsTo("/login/oauth/access_token"), 2);
}

// A poll whose answer is slow is waited for: no second poll goes out beside
// it, and none after the token came.
TEST_F(CopilotFormTests, ThePollingSendsOnePollAtATime) {
    holdPolls = true;
    pendingPolls = 1;
    form.startGitHubLogin();
    ASSERT_TRUE(test::waitUntil([&] { return heldPolls.size() == 1; }));
    // Ten poll intervals pass with the answer held.
    ASSERT_TRUE(letPollIntervalsPass(10));
    EXPECT_EQ(requestsTo("/login/oauth/access_token"), 1);

    holdPolls = false;
    testing::internal::CaptureStdout();
    answer(heldPolls.front());
    const bool connected = test::waitUntil([&] { return isConnected(); });
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(connected);
    EXPECT_EQ(requestsTo("/login/oauth/access_token"), 2);
    ASSERT_TRUE(letPollIntervalsPass(10));
    EXPECT_EQ(requestsTo("/login/oauth/access_token"), 2);
}

// Cancel aborts the poll waiting for its answer and leaves the aborted reply
// unread.
TEST_F(CopilotFormTests, CancelDropsThePollWaitingForItsAnswer) {
    holdPolls = true;
    form.startGitHubLogin();
    ASSERT_TRUE(test::waitUntil([&] { return heldPolls.size() == 1; }));
    const test::QtWarnings warnings;
    form.cancelLogin();
    EXPECT_TRUE(form.waitingIndicator()->isHidden());
    EXPECT_TRUE(warnings.messages.isEmpty()) << warnings.messages.join('\n').toStdString();
    EXPECT_TRUE(vendor->apiKey.isEmpty());
}

TEST_F(CopilotFormTests, CancelHidesTheCodeAndEndsThePolling) {
    pendingPolls = 1000;
    form.startGitHubLogin();
    ASSERT_TRUE(test::waitUntil([&] { return requestsTo("/login/oauth/access_token") >= 2; }));
    form.cancelLogin();
    EXPECT_TRUE(form.githubLoginContainerView()->isHidden());
    ASSERT_TRUE(test::waitUntil([&] { return form.waitingIndicator()->isHidden(); }));
    // A poll already on its way when the cancel came may still arrive; a
    // polling that went on would send ten more in this time.
    const int polls = requestsTo("/login/oauth/access_token");
    ASSERT_TRUE(letPollIntervalsPass(10));
    EXPECT_LE(requestsTo("/login/oauth/access_token"), polls + 1);
    EXPECT_TRUE(vendor->apiKey.isEmpty());
}

// GitHub's final refusals and a keyring that refuses the token end the
// sign-in with a message for the user; nothing polls on.
TEST_F(CopilotFormTests, SignInEndsOnRefusalsAndOnAKeyringThatRefusesTheToken) {
    const auto pollsStopped = [&] {
        const int polls = requestsTo("/login/oauth/access_token");
        return letPollIntervalsPass(10) && requestsTo("/login/oauth/access_token") == polls;
    };
    for (const QByteArray error : {"expired_token", "access_denied", "incorrect_device_code"}) {
        SCOPED_TRACE(error.toStdString());
        tokenError = error;
        alerts.clear();
        form.startGitHubLogin();
        ASSERT_TRUE(test::waitUntil([&] { return !alerts.isEmpty(); }));
        EXPECT_TRUE(form.githubLoginContainerView()->isHidden());
        EXPECT_TRUE(form.waitingIndicator()->isHidden());
        EXPECT_TRUE(pollsStopped());
        EXPECT_TRUE(vendor->apiKey.isEmpty());
    }
    EXPECT_TRUE(alerts.front().contains("GitHub refused the sign-in: incorrect_device_code"));

    tokenError.clear();
    alerts.clear();
    {
        const test::LockedKeyring locked;
        form.startGitHubLogin();
        ASSERT_TRUE(test::waitUntil([&] { return !alerts.isEmpty(); }));
        EXPECT_TRUE(alerts.front().startsWith("Error: The key could not be saved in the keyring: "))
            << alerts.front().toStdString();
        EXPECT_TRUE(pollsStopped());
    }
    // The issued token still serves this run.
    EXPECT_EQ(vendor->apiKey, "gho_issued");
    EXPECT_EQ(form.connectGithubButton()->text(), "Copilot is Connected");
}

// Connect while a sign-in runs starts no second one, and a form that goes
// away takes its sign-in along.
TEST_F(CopilotFormTests, OneSignInPerFormThatEndsWithTheForm) {
    pendingPolls = 1000;
    form.startGitHubLogin();
    form.startGitHubLogin();
    auto other = std::make_unique<GitHubCopilotConfigView>();
    other->setPollInterval(std::chrono::milliseconds(20));
    other->view();
    other->configure(vendor);
    other->startGitHubLogin();
    ASSERT_TRUE(test::waitUntil([&] { return requestsTo("/login/oauth/access_token") >= 4; }));
    EXPECT_EQ(requestsTo("/login/device/code"), 2);

    other.reset();
    form.cancelLogin();
    // Each loop has at most one poll on its way, which may still arrive; a
    // loop that went on would send 25 more in this time.
    const int polls = requestsTo("/login/oauth/access_token");
    ASSERT_TRUE(letPollIntervalsPass(25));
    EXPECT_LE(requestsTo("/login/oauth/access_token"), polls + 2);
}

TEST_F(CopilotFormTests, SignInIsOffWithoutAClientIDOrOnAPlainRemoteHost) {
    for (const auto& [key, value] :
         {std::pair{GitHubEndpoints::clientIDKey, QString()},
          std::pair{GitHubEndpoints::webHostKey, QStringLiteral("http://github.example")}}) {
        static_cast<void>(UserDefaults::standard()->setObject(key, value));
        form.startGitHubLogin();
    }
    // A sign-in lives until its request is answered; a refused one ends at
    // once, so once none is left, any request it made has been received.
    ASSERT_TRUE(test::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return form.findChildren<GitHubDeviceLogin*>().isEmpty();
    }));
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_TRUE(form.githubLoginContainerView()->isHidden());
}

TEST_F(CopilotFormTests, DisconnectEmptiesTheKeyAndKeepsTheCachedToken) {
    vendor->storeAPIKey("gho_existing", LLMService::vendorKeychain());
    vendor->tmpAuthKey = "tid";
    vendor->tmpAuthExpiresAt = 1;
    form.configure(vendor);
    form.logout();
    EXPECT_TRUE(vendor->apiKey.isEmpty());
    EXPECT_EQ(storedSecret("github_copilot_ai"), "");
    EXPECT_EQ(vendor->tmpAuthKey, "tid");
    EXPECT_EQ(form.connectGithubButton()->text(), "Connect to GitHub");
    EXPECT_TRUE(form.settingsContainerView()->isHidden());
}

// The model listing asks for a Copilot token first; a refused exchange
// reports the missing token and closes the menu.
TEST_F(CopilotFormTests, ModelListingWithoutATokenShowsTheErrorAndClosesTheMenu) {
    LLMService::Environment environment;
    environment.showAlert = [this](const QString& title, const QString& text) {
        alerts.append(title + ": " + text);
    };
    environment.requestCopilotToken = &GitHubCopilotConfigView::requestAuthToken;
    form.setLLMService(std::make_shared<LLMService>(std::move(environment)));
    vendor->apiKey = "gho_revoked";
    form.configure(vendor);
    testing::internal::CaptureStdout();
    form.showModelMenu();
    EXPECT_TRUE(form.modelMenu().menu()->isVisible());
    const bool alerted = test::waitUntil([&] { return !alerts.isEmpty(); });
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(alerted);
    EXPECT_EQ(alerts, QStringList{"Error: Could not get the authentication token. Please check "
                                  "your Vendor Settings."});
    EXPECT_FALSE(form.modelMenu().menu()->isVisible());
    EXPECT_EQ(server_.requests().front().header("Authorization"), "Bearer gho_revoked");
    EXPECT_TRUE(Settings::vendorModels("github_copilot_ai").isEmpty());
}

} // namespace
} // namespace quillmar
