#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QTimer;

namespace quillmar {

struct VendorModel;

// The device-code endpoint's answer; both keys are required.
struct DeviceCodeResponse {
    QString deviceCode;
    QString userCode;

    static std::expected<DeviceCodeResponse, QString> decode(const QByteArray& body);
};

// The access-token endpoint's answer; all three keys are required, so an
// error document (authorization pending, slow down, expired, denied) does not
// decode.
struct AccessTokenResponse {
    QString accessToken;
    QString tokenType;
    QString scope;

    static std::expected<AccessTokenResponse, QString> decode(const QByteArray& body);
};

// The pairs as "key=value" joined by "&". Values keep ":" and every
// unreserved character as they are; other characters are percent-encoded so
// a value can never add a pair of its own.
QByteArray formEncodedBody(const std::vector<std::pair<QString, QString>>& pairs);

// One GitHub OAuth device-code sign-in for the Copilot vendor: asks for a
// device code, hands the user code to the form, then asks for the access
// token at once and again every poll interval until the vendor has an API key
// or the sign-in is cancelled. One poll at a time: an interval that ends while
// a poll still waits for its answer sends nothing. An issued token becomes the
// vendor's API key (in the keychain). While GitHub answers
// "authorization_pending" or "slow_down" the loop goes on; any other error
// ("expired_token", "access_denied", ...) or a keyring that refuses the token
// ends it with a failure for the user. Other failures are logged. The object is a child of
// the form that started it: it ends when its loop ends or when the form goes
// away, whichever comes first. Main thread.
class GitHubDeviceLogin : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultPollInterval{30'000};
    static inline const QString deviceCodePath = QStringLiteral("/login/device/code");
    static inline const QString accessTokenPath = QStringLiteral("/login/oauth/access_token");
    static inline const QString deviceLoginPath = QStringLiteral("/login/device");
    static inline const QString grantType =
        QStringLiteral("urn:ietf:params:oauth:grant-type:device_code");

    struct Callbacks {
        // The user code arrived; the loop starts.
        std::function<void(const QString& userCode)> presentUserCode;
        // The loop's spinner starts turning.
        std::function<void()> started;
        // The loop ended (key stored, cancelled or failed).
        std::function<void()> finished;
        // Why the sign-in failed, for the user; finished follows.
        std::function<void(const QString& message)> failed;
    };

    // isCancel is shared with the form: its Cancel sets it, Connect clears it.
    GitHubDeviceLogin(std::shared_ptr<VendorModel> vendor, std::shared_ptr<bool> isCancel,
                      Callbacks callbacks,
                      std::chrono::milliseconds pollInterval = defaultPollInterval,
                      QObject* parent = nullptr);
    ~GitHubDeviceLogin() override;

    // Sends the device-code request; without a client id or a usable web host
    // (switched off) the sign-in ends at once without a request.
    void start();
    // Ends the loop now; a reply still on its way is dropped.
    void cancel() { finish(); }
    bool isFinished() const { return finished_; }

private:
    void requestDeviceCode();
    void presentUserCode(const DeviceCodeResponse& response);
    void poll();
    void requestAccessToken();
    void receiveAccessToken(const QByteArray& body);
    void fail(const QString& message);
    void finish();

    std::shared_ptr<VendorModel> vendor_;
    std::shared_ptr<bool> isCancel_;
    Callbacks callbacks_;
    std::chrono::milliseconds pollInterval_;
    QString clientID_;
    QString deviceCode_;
    QTimer* timer_ = nullptr;
    // The poll waiting for its answer; a loop that ends aborts it, so nothing
    // it queued goes out afterwards.
    QPointer<QNetworkReply> pollInFlight_;
    bool finished_ = false;
};

} // namespace quillmar
