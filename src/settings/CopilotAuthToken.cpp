/*
 * Gets an API token for a vendor, from its cached copy or with one GET request, and hands it to a
 * callback. requestAuthToken() tries the cache, then the endpoint, whose JSON body goes through
 * AuthTokenResponse::decode(). The failure paths report no token with expiry 0, so a caller needs
 * to test only the optional.
 */
#include "settings/CopilotAuthToken.h"

#include "platform/core/Dispatch.h"
#include "platform/core/StrictJson.h"
#include "settings/GitHubEndpoints.h"
#include "settings/GitHubSession.h"
#include "storage/Logger.h"
#include "storage/VendorModel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <nlohmann/json.hpp>

namespace quillmar {

std::expected<AuthTokenResponse, QString> AuthTokenResponse::decode(const QByteArray& body) {
    const auto parsed = parseJsonStrictly(body);
    if (!parsed) {
        return std::unexpected(parsed.error().description);
    }
    const nlohmann::json& json = *parsed;
    if (!json.is_object()) {
        return std::unexpected(QStringLiteral("Expected a JSON object."));
    }
    const auto token = json.find("token");
    if (token == json.end() || !token->is_string()) {
        return std::unexpected(QStringLiteral("No string value for the key \"token\"."));
    }
    const auto expiresAt = json.find("expires_at");
    // is_number() accepts integers and fractions alike, while a number in quotes is refused.
    if (expiresAt == json.end() || !expiresAt->is_number()) {
        return std::unexpected(QStringLiteral("No number value for the key \"expires_at\"."));
    }
    return AuthTokenResponse{QString::fromStdString(token->get<std::string>()),
                             expiresAt->get<double>()};
}

void CopilotAuthToken::requestAuthToken(const std::shared_ptr<VendorModel>& vendor, Callback cb) {
    if (vendor->tmpAuthKey && vendor->tmpAuthExpiresAt) {
        const double nowSeconds = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        // With an expiry of 1000 and the margin of 300, the token is reused while the time is
        // below 700; at exactly 700 a new one is requested.
        if (*vendor->tmpAuthExpiresAt - reuseMarginSeconds > nowSeconds) {
            cb(vendor->tmpAuthKey, *vendor->tmpAuthExpiresAt);
            return;
        }
    }
    const auto url = GitHubEndpoints::secureURL(GitHubEndpoints::apiHost(), tokenPath);
    if (!url) {
        dispatch::runOnMainThread([cb = std::move(cb)] { cb(std::nullopt, 0); });
        return;
    }
    QNetworkRequest request(*url);
    request.setTransferTimeout(static_cast<int>(GitHubEndpoints::requestTimeout.count()));
    request.setRawHeader("Authorization", "Bearer " + vendor->apiKey.toUtf8());
    request.setRawHeader("Accept", "application/json");
    QNetworkReply* reply = GitHubSession::send(request, "GET", {}, "requestAuthToken(_:cb:)");
    // The reply is the context object, so the handler and the callback it holds go away with it.
    // deleteLater() takes effect only after the handler has returned, which leaves the reply
    // readable here.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, cb = std::move(cb)] {
        reply->deleteLater();
        const QByteArray body = GitHubSession::body(reply);
        if (body.isEmpty()) {
            cb(std::nullopt, 0);
            return;
        }
        auto decoded = AuthTokenResponse::decode(body);
        if (!decoded) {
            cb(std::nullopt, 0);
            Logger::error(QStringLiteral("JSON decoding error: ") + decoded.error(),
                          "requestAuthToken(_:cb:)", __LINE__);
            return;
        }
        cb(decoded->token, decoded->expiresAt);
    });
}

} // namespace quillmar
