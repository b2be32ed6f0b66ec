#pragma once

#include "settings/CopilotAuthToken.h"
#include "settings/VendorConfigForm.h"

#include <QPointer>
#include <chrono>
#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace quillmar {

class GitHubDeviceLogin;
class VendorModelMenu;

// The form of the "github_copilot_ai" vendor. Disconnected (no API key), it
// offers the GitHub device-code sign-in and shows the user code while the
// sign-in waits; connected, it offers the default model, the default-vendor
// switch and Disconnect.
class GitHubCopilotConfigView : public VendorConfigForm {
    Q_OBJECT
public:
    explicit GitHubCopilotConfigView(QObject* parent = nullptr);
    ~GitHubCopilotConfigView() override;

    // The Copilot API token for a request to the vendor.
    static void requestAuthToken(const std::shared_ptr<VendorModel>& vendor,
                                 CopilotAuthToken::Callback cb) {
        CopilotAuthToken::requestAuthToken(vendor, std::move(cb));
    }

    void configure(const std::shared_ptr<VendorModel>& vendor) override;
    // Connect: starts a sign-in unless there is no vendor or it has a key.
    void startGitHubLogin();
    // Cancel: hides the code panel and ends the sign-in.
    void cancelLogin();
    void openGitHubLogin();
    void copyCode();
    void logout();
    void showModelMenu();
    void selectModel(const QString& model);

    // How often the sign-in asks for the access token; tests shorten it.
    void setPollInterval(std::chrono::milliseconds interval) { pollInterval_ = interval; }

    QPushButton* connectGithubButton() const { return connectGithubButton_; }
    QLabel* githubUserCode() const { return githubUserCode_; }
    QWidget* githubLoginContainerView() const { return githubLoginContainerView_; }
    QWidget* settingsContainerView() const { return settingsContainerView_; }
    QProgressBar* waitingIndicator() const { return waitingIndicator_; }
    QPushButton* vendorDefaultModelButton() const { return vendorDefaultModelButton_; }
    QCheckBox* defaultVendorSwitch() const { return defaultVendorSwitch_; }
    VendorModelMenu& modelMenu() const { return *modelMenu_; }

protected:
    QWidget* loadView() override;

private:
    QLabel* githubUserCode_ = nullptr;
    QWidget* githubLoginContainerView_ = nullptr;
    QWidget* settingsContainerView_ = nullptr;
    QProgressBar* waitingIndicator_ = nullptr;
    QPushButton* connectGithubButton_ = nullptr;
    QPushButton* vendorDefaultModelButton_ = nullptr;
    QCheckBox* defaultVendorSwitch_ = nullptr;
    VendorModelMenu* modelMenu_ = nullptr;
    // Shared with every sign-in this form started.
    std::shared_ptr<bool> isCancel_ = std::make_shared<bool>(false);
    // The running sign-in, if any.
    QPointer<GitHubDeviceLogin> login_;
    std::chrono::milliseconds pollInterval_;
};

} // namespace quillmar
