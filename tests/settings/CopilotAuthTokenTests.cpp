/*
 * Tests the exchange of a GitHub token for a short-lived Copilot token against a local HTTP
 * server. The fixture points the API host preference at that server and sets up a vendor;
 * request() starts an exchange and returns a record that the callback fills in later. A test sets
 * `status_` and `reply_` before calling request(), waits for the callback, then checks the record,
 * the log and what the server received. A cached token arrives within the call, while an answer
 * from the server needs the event loop to run.
 */
#include "LoopbackHttpServer.h"
#include "SettingsTestEnvironment.h"
#include "platform/core/UserDefaults.h"
#include "settings/CopilotAuthToken.h"
#include "settings/GitHubEndpoints.h"
#include "storage/VendorModel.h"
#include "support/TestSupport.h"

#include <QDateTime>

namespace quillmar {
namespace {

// `calls` tells "no answer yet" from "answered" and exposes a second callback. `expiresAt` starts
// at -1 because a failed exchange reports 0, which could not be told from an untouched record
// otherwise.
struct TokenResult {
    int calls = 0;
    std::optional<QString> token;
    double expiresAt = -1;
};

// The Copilot vendor signed in with a GitHub token, its API host pointing at
// a loopback server that answers every token request with the given reply.
class CopilotAuthTokenTests : public test::SettingsTest {
protected:
    CopilotAuthTokenTests()
        : server_([this](const std::shared_ptr<test::LoopbackHttpServer::Exchange>& exchange) {
            // Both values are read when a request arrives, so a test can change them between
            // requests.
            exchange->respond(status_, "application/json", reply_);
        }) {
        static_cast<void>(UserDefaults::standard()->setObject(
            GitHubEndpoints::apiHostKey, QString::fromLatin1(server_.baseUrl())));
        vendor_->id = QStringLiteral("github_copilot_ai");
        vendor_->apiKey = QStringLiteral("gho_access");
    }
    ~CopilotAuthTokenTests() override {
        // The preference outlives the fixture, so it is removed here; a later test would otherwise
        // be sent to a server that is gone.
        static_cast<void>(UserDefaults::standard()->removeObject(GitHubEndpoints::apiHostKey));
    }

    std::shared_ptr<TokenResult> request() {
        auto result = std::make_shared<TokenResult>();
        // The callback holds its own reference to the record, so an answer that comes after a test
        // has returned early still writes to valid memory.
        CopilotAuthToken::requestAuthToken(
            vendor_, [result](std::optional<QString> token, double expiresAt) {
                ++result->calls;
                result->token = std::move(token);
                result->expiresAt = expiresAt;
            });
        return result;
    }

    // Seconds since the epoch with a fraction, the same unit as expires_at.
    static double now() {
        return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    }

    // Declared before `server_`, whose handler reads them, so they exist before it starts and
    // until it is destroyed.
    int status_ = 200;
    QByteArray reply_ = R"({"token":"tid=abc","expires_at":1900000000,"refresh_in":1500})";
    test::LoopbackHttpServer server_;
    std::shared_ptr<VendorModel> vendor_ = std::make_shared<VendorModel>();
};

TEST_F(CopilotAuthTokenTests, FetchesTokenWithTheAccessTokenAsBearer) {
    const auto result = request();
    // Nothing can have arrived yet: the reply is delivered only while waitUntil() runs the event
    // loop.
    EXPECT_EQ(result->calls, 0);
    ASSERT_TRUE(test::waitUntil([&] { return result->calls == 1; }));
    EXPECT_EQ(result->token, "tid=abc");
    EXPECT_EQ(result->expiresAt, 1900000000.0);
    ASSERT_EQ(server_.requests().size(), 1u);
    const auto& sent = server_.requests().front();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.path, "/copilot_internal/v2/token");
    EXPECT_EQ(sent.header("Authorization"), "Bearer gho_access");
    EXPECT_EQ(sent.header("Accept"), "application/json");
    EXPECT_TRUE(sent.body.isEmpty());
    // The cache is the callers' to write.
    EXPECT_FALSE(vendor_->tmpAuthKey);
}

TEST_F(CopilotAuthTokenTests, ReusesCachedTokenOnlyWithMoreThanFiveMinutesLeft) {
    vendor_->tmpAuthKey = QStringLiteral("cached");
    // One second above the limit of 300, which leaves room for the time that passes before the
    // check.
    vendor_->tmpAuthExpiresAt = now() + 301;
    const auto fresh = request();
    // No waiting here: the cached token is handed over before request() returns.
    EXPECT_EQ(fresh->calls, 1);
    EXPECT_EQ(fresh->token, "cached");
    EXPECT_EQ(fresh->expiresAt, *vendor_->tmpAuthExpiresAt);

    // By the time of the check at most 300 seconds are left, which is not more than five minutes,
    // so the token is fetched anew.
    vendor_->tmpAuthExpiresAt = now() + 300;
    const auto stale = request();
    EXPECT_EQ(stale->calls, 0);
    ASSERT_TRUE(test::waitUntil([&] { return stale->calls == 1; }));
    EXPECT_EQ(stale->token, "tid=abc");

    // A cached token without an expiry counts as stale, even though the key itself is still set.
    vendor_->tmpAuthExpiresAt.reset();
    const auto withoutExpiry = request();
    ASSERT_TRUE(test::waitUntil([&] { return withoutExpiry->calls == 1; }));
    // One request for the stale token and one for the missing expiry; the fresh one sent none.
    EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(CopilotAuthTokenTests, AnswersThatDoNotDecodeGiveNoTokenAndOneLogLine) {
    const struct {
        const char* name;
        int status;
        QByteArray body;
    } cases[] = {
        {"error document", 401, R"({"message":"Bad credentials"})"},
        {"token not a string", 200, R"({"token":5,"expires_at":1})"},
        {"expiry not a number", 200, R"({"token":"t","expires_at":"soon"})"},
        {"garbage", 200, "<html>"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        status_ = row.status;
        reply_ = row.body;
        // The capture has to end before any ASSERT, since a failing one leaves the test at once
        // and stdout would stay captured. That is why the outcome of the wait is kept in
        // `answered`.
        testing::internal::CaptureStdout();
        const auto result = request();
        const bool answered = test::waitUntil([&] { return result->calls == 1; });
        const std::string output = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(answered);
        EXPECT_FALSE(result->token);
        // The expiry is dropped along with the token, even in the row where expires_at is a valid
        // number.
        EXPECT_EQ(result->expiresAt, 0);
        EXPECT_NE(output.find("[ERROR] requestAuthToken(_:cb:):"), std::string::npos) << output;
        EXPECT_NE(output.find("JSON decoding error: "), std::string::npos);
        // The log line must not give away the GitHub token.
        EXPECT_EQ(output.find("gho_access"), std::string::npos);
    }
}

TEST_F(CopilotAuthTokenTests, EmptyBodyGivesNoTokenWithoutLogging) {
    // Unlike a body that fails to decode, an empty one is expected to print nothing at all.
    reply_.clear();
    testing::internal::CaptureStdout();
    const auto result = request();
    const bool answered = test::waitUntil([&] { return result->calls == 1; });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(answered);
    EXPECT_FALSE(result->token);
}

TEST_F(CopilotAuthTokenTests, OverlappingRequestsEachCallBackOnce) {
    const auto first = request();
    const auto second = request();
    ASSERT_TRUE(test::waitUntil([&] { return first->calls == 1 && second->calls == 1; }));
    // The second request doesn't join the one under way: each sends its own and gets its own
    // answer.
    EXPECT_EQ(server_.requests().size(), 2u);
}

// The GitHub token must not travel unencrypted, and an empty host turns the
// exchange off: both answer without any request.
TEST_F(CopilotAuthTokenTests, SwitchedOffOrPlainRemoteHostSendsNothing) {
    for (const QString& host : {QString(), QStringLiteral("http://api.example.com")}) {
        SCOPED_TRACE(host.toStdString());
        static_cast<void>(UserDefaults::standard()->setObject(GitHubEndpoints::apiHostKey, host));
        const auto result = request();
        ASSERT_TRUE(test::waitUntil([&] { return result->calls == 1; }));
        EXPECT_FALSE(result->token);
    }
    // The fixture's server is still listening, so a request that ignored the changed preference
    // would show up here.
    EXPECT_TRUE(server_.requests().empty());
    // An https host is accepted, and its trailing slash is not doubled when the path is added.
    EXPECT_EQ(GitHubEndpoints::secureURL(QStringLiteral("https://api.github.com/"),
                                         CopilotAuthToken::tokenPath),
              QUrl("https://api.github.com/copilot_internal/v2/token"));
}

// The GitHub token goes to the configured API host only: a redirect to
// another server is refused, reported in the log, and gives no token.
TEST_F(CopilotAuthTokenTests, NeverFollowsARedirectToAnotherServer) {
    // Hands out a usable token, so a followed redirect would show both in the result and in this
    // server's request list.
    test::LoopbackHttpServer elsewhere([](const auto& exchange) {
        exchange->respond(200, "application/json", R"({"token":"leaked","expires_at":1})");
    });
    test::LoopbackHttpServer redirecting([&](const auto& exchange) {
        exchange->redirect(307, elsewhere.baseUrl() + "/copilot_internal/v2/token");
    });
    // Replaces the host set by the fixture; the fixture's destructor removes this value just the
    // same.
    static_cast<void>(UserDefaults::standard()->setObject(
        GitHubEndpoints::apiHostKey, QString::fromLatin1(redirecting.baseUrl())));
    const test::QtWarnings warnings;
    testing::internal::CaptureStdout();
    const auto result = request();
    const bool called = test::waitUntil([&] { return result->calls == 1; });
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(called);
    EXPECT_FALSE(result->token);
    // The refused reply is closed and left unread.
    EXPECT_TRUE(warnings.messages.isEmpty()) << warnings.messages.join('\n').toStdString();
    EXPECT_TRUE(elsewhere.requests().empty());
    // A refused redirect is final: the first server isn't asked again.
    EXPECT_EQ(redirecting.requests().size(), 1u);
    EXPECT_NE(output.find("redirected the request to " + elsewhere.baseUrl().toStdString()),
              std::string::npos)
        << output;
}

} // namespace
} // namespace quillmar
