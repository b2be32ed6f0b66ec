#pragma once

#include <QByteArray>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

struct VendorModel;

// The Copilot token endpoint's answer; both keys are required, other keys
// are ignored. An integer "expires_at" reads as a double.
struct AuthTokenResponse {
    QString token;
    // Seconds since 1970.
    double expiresAt = 0;

    // Fails with a description of what is wrong, never with the body itself.
    static std::expected<AuthTokenResponse, QString> decode(const QByteArray& body);
};

// Exchanges the Copilot vendor's GitHub access token (its API key) for the
// short-lived Copilot API token that every Copilot request carries.
class CopilotAuthToken {
public:
    // A token (none on failure, with expiry 0) and its expiry in seconds
    // since 1970.
    using Callback = std::function<void(std::optional<QString> token, double expiresAt)>;

    // A cached token is reused while it has more than this many seconds left.
    static constexpr double reuseMarginSeconds = 300;
    static inline const QString tokenPath = QStringLiteral("/copilot_internal/v2/token");

    // Calls cb exactly once. A fresh cached token (tmpAuthKey and
    // tmpAuthExpiresAt both present, expiry more than 300 s ahead) is handed
    // back before this returns; otherwise the token endpoint on the GitHub API
    // host is asked and cb runs later on the main thread. The cache itself is
    // written by the callers. The status code is not examined: a body that
    // does not decode gives no token and one logged "JSON decoding error: "
    // line. An empty (switched off) or insecure API host gives no token
    // without a request. Main thread only.
    static void requestAuthToken(const std::shared_ptr<VendorModel>& vendor, Callback cb);
};

} // namespace quillmar
