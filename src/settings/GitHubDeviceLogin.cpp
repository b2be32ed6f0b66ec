/*
 * Runs a device-code sign-in as an object that deletes itself at the end. start() requests a code,
 * presentUserCode() passes it to the callbacks, and a timer then drives poll() until a token
 * arrives, GitHub sends a final error or the shared flag is set. From presentUserCode() on, these
 * endings go through finish(), which stops the timer, aborts an open request and runs the finished
 * callback once. When no code can be obtained, the object goes away without a callback.
 */
#include "settings/GitHubDeviceLogin.h"

#include "assistant/LLMService.h"
#include "platform/core/StrictJson.h"
#include "settings/GitHubEndpoints.h"
#include "settings/GitHubSession.h"
#include "storage/Logger.h"
#include "storage/VendorModel.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <utility>

namespace quillmar {

namespace {

// The string values under keys, in order; every key is required.
std::expected<QStringList, QString> requiredStrings(const QByteArray& body,
                                                    std::initializer_list<const char*> keys) {
    const auto parsed = parseJsonStrictly(body);
    if (!parsed) {
        return std::unexpected(parsed.error().description);
    }
    const nlohmann::json& json = *parsed;
    if (!json.is_object()) {
        return std::unexpected(QStringLiteral("Expected a JSON object."));
    }
    QStringList values;
    // The first missing or non-string key ends the search, so a caller gets either one value per
    // key or an error and can index the list without checking its length.
    for (const char* key : keys) {
        const auto found = json.find(key);
        if (found == json.end() || !found->is_string()) {
            return std::unexpected(
                QStringLiteral("No string value for the key \"%1\".").arg(QLatin1String(key)));
        }
        values.append(QString::fromStdString(found->get<std::string>()));
    }
    return values;
}

} // namespace

std::expected<DeviceCodeResponse, QString> DeviceCodeResponse::decode(const QByteArray& body) {
    const auto values = requiredStrings(body, {"device_code", "user_code"});
    if (!values) {
        return std::unexpected(values.error());
    }
    // The indexes follow the order of the keys requested above; change both together.
    return DeviceCodeResponse{(*values)[0], (*values)[1]};
}

std::expected<AccessTokenResponse, QString> AccessTokenResponse::decode(const QByteArray& body) {
    const auto values = requiredStrings(body, {"access_token", "token_type", "scope"});
    if (!values) {
        return std::unexpected(values.error());
    }
    return AccessTokenResponse{(*values)[0], (*values)[1], (*values)[2]};
}

QByteArray formEncodedBody(const std::vector<std::pair<QString, QString>>& pairs) {
    QByteArrayList encoded;
    for (const auto& [key, value] : pairs) {
        // A colon in a value is left as it is while a space is escaped: the value "a:b c" becomes
        // "a:b%20c". Keys are encoded without that exception.
        encoded.append(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value, ":"));
    }
    return encoded.join('&');
}

GitHubDeviceLogin::GitHubDeviceLogin(std::shared_ptr<VendorModel> vendor,
                                     std::shared_ptr<bool> isCancel, Callbacks callbacks,
                                     std::chrono::milliseconds pollInterval, QObject* parent)
    : QObject(parent)
    , vendor_(std::move(vendor))
    , isCancel_(std::move(isCancel))
    , callbacks_(std::move(callbacks))
    , pollInterval_(pollInterval) {}

GitHubDeviceLogin::~GitHubDeviceLogin() = default;

void GitHubDeviceLogin::start() {
    clientID_ = GitHubEndpoints::clientID();
    // Both GitHub requests carry the client ID, so without one nothing is sent.
    if (clientID_.isEmpty()) {
        deleteLater();
        return;
    }
    requestDeviceCode();
}

namespace {

QNetworkReply* postForm(const QUrl& url, const QByteArray& body) {
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(GitHubEndpoints::requestTimeout.count()));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    return GitHubSession::send(request, "POST", body, "postForm(_:body:)");
}

} // namespace

void GitHubDeviceLogin::requestDeviceCode() {
    const auto url = GitHubEndpoints::secureURL(GitHubEndpoints::webHost(), deviceCodePath);
    if (!url) {
        deleteLater();
        return;
    }
    QNetworkReply* reply =
        postForm(*url, formEncodedBody({{QStringLiteral("client_id"), clientID_}}));
    // With this as the context object, the handler does not run once the login object is gone.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const QByteArray body = GitHubSession::body(reply);
        if (body.isEmpty()) {
            deleteLater();
            return;
        }
        auto decoded = DeviceCodeResponse::decode(body);
        if (!decoded) {
            Logger::error(QStringLiteral("JSON decoding error: ") + decoded.error(),
                          "requestDeviceCode()", __LINE__);
            deleteLater();
            return;
        }
        presentUserCode(*decoded);
    });
}

void GitHubDeviceLogin::presentUserCode(const DeviceCodeResponse& response) {
    deviceCode_ = response.deviceCode;
    if (callbacks_.presentUserCode) {
        callbacks_.presentUserCode(response.userCode);
    }
    if (callbacks_.started) {
        callbacks_.started();
    }
    // Tested after both callbacks, so a cancel made during the request or inside a callback ends
    // the sign-in before the first poll. finish() then runs the finished callback, the counterpart
    // of started.
    if (*isCancel_) {
        finish();
        return;
    }
    timer_ = new QTimer(this);
    timer_->setInterval(pollInterval_);
    connect(timer_, &QTimer::timeout, this, [this] {
        // The flag is not watched between ticks, so setting it alone takes effect at the next one.
        if (*isCancel_) {
            finish();
            return;
        }
        poll();
    });
    // The first question goes out at once; the timer adds the later ones, one interval apart.
    poll();
    if (timer_) {
        timer_->start();
    }
}

void GitHubDeviceLogin::poll() {
    // The vendor may have received a key by another route while this sign-in waited; going on
    // could replace it.
    if (!vendor_->apiKey.isEmpty()) {
        finish();
        return;
    }
    // A slow answer is waited for: a second poll beside it would only ask
    // GitHub again faster than the interval, and could go out after the
    // first one brought the token.
    if (pollInFlight_) {
        return;
    }
    requestAccessToken();
}

void GitHubDeviceLogin::requestAccessToken() {
    const auto url = GitHubEndpoints::secureURL(GitHubEndpoints::webHost(), accessTokenPath);
    // The sign-in is not ended here; the next tick tries again.
    if (!url) {
        return;
    }
    QNetworkReply* reply = postForm(*url, formEncodedBody({
                                              {QStringLiteral("client_id"), clientID_},
                                              {QStringLiteral("device_code"), deviceCode_},
                                              {QStringLiteral("grant_type"), grantType},
                                          }));
    // Lets poll() see that an answer is still due, and gives finish() the request to abort.
    pollInFlight_ = reply;
    // A reply that comes after the loop ended, or its form went away, is dropped.
    connect(reply, &QNetworkReply::finished, reply, [reply] { reply->deleteLater(); });
    // Slots run in the order of their connection, so the reply is already marked for deletion. It
    // is destroyed only after control is back in the event loop, and its body can still be read
    // here.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Cleared before the body is handled, so finish() does not abort a reply that is already
        // done.
        pollInFlight_.clear();
        receiveAccessToken(GitHubSession::body(reply));
    });
}

void GitHubDeviceLogin::receiveAccessToken(const QByteArray& body) {
    // abort() in finish() emits finished and can lead back here; finished_ turns that call into a
    // no-op. An empty body is passed over, and the next tick asks again.
    if (finished_ || body.isEmpty()) {
        return;
    }
    auto decoded = AccessTokenResponse::decode(body);
    if (!decoded) {
        Logger::error(QStringLiteral("JSON decoding error: ") + decoded.error(),
                      "requestAccessToken(_:)", __LINE__);
        // "authorization_pending" and "slow_down" mean: ask again later.
        const auto error = requiredStrings(body, {"error"});
        // A body with neither the token fields nor a string "error" is only logged, and the
        // polling goes on. The same holds for the two waiting codes, while another code ends the
        // sign-in with a message.
        if (error && error->front() != u"authorization_pending" && error->front() != u"slow_down") {
            fail(error->front() == u"expired_token"
                     //: Settings > AI vendor, GitHub sign-in
                     ? tr("The code expired before it was entered on GitHub. Connect again for "
                          "a new code.")
                     : error->front() == u"access_denied"
                           //: Settings > AI vendor, GitHub sign-in
                           ? tr("The sign-in was declined on GitHub.")
                           //: Settings > AI vendor, GitHub sign-in; %1 is GitHub's error code
                           : tr("GitHub refused the sign-in: %1").arg(error->front()));
        }
        return;
    }
    vendor_->copilotTokenType = decoded->tokenType;
    vendor_->copilotTokenScope = decoded->scope;
    // The issued token is the vendor's key for this run even when the keyring
    // refuses it; the user is told it was not saved.
    if (const auto stored =
            vendor_->storeAPIKey(decoded->accessToken, LLMService::vendorKeychain());
        !stored) {
        fail(VendorModel::keychainWriteFailure(stored.error()));
        return;
    }
    finish();
}

// Receivers get the message first and the end of the sign-in second, so finished must also expect
// to run after a failure.
void GitHubDeviceLogin::fail(const QString& message) {
    if (callbacks_.failed) {
        callbacks_.failed(message);
    }
    finish();
}

void GitHubDeviceLogin::finish() {
    if (finished_) {
        return;
    }
    // Set before the steps below, because abort() and the callback can call back into this object.
    // A second finish() then returns at once, and the callback does not run twice.
    finished_ = true;
    // There is no timer yet when presentUserCode() finds the flag already set.
    if (timer_) {
        timer_->stop();
    }
    if (pollInFlight_) {
        pollInFlight_->abort();
    }
    if (callbacks_.finished) {
        callbacks_.finished();
    }
    // Deferred because callers such as the timer handler are still running inside this object.
    deleteLater();
}

} // namespace quillmar
