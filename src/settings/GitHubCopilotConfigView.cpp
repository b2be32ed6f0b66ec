/*
 * Switches a settings form between a sign-in part and a connected part, depending on whether the
 * vendor's API key is empty. startGitHubLogin() creates a login object that works on its own and
 * reports through callbacks, which show the code, the waiting indicator or an alert. When a key
 * has arrived, and after a model pick or a disconnect, configure() runs again and redraws the form
 * from the vendor. The cancel flag is shared with the login object, so setting it reaches a
 * sign-in that is under way.
 */
#include "settings/GitHubCopilotConfigView.h"

#include "settings/GitHubDeviceLogin.h"
#include "settings/GitHubEndpoints.h"
#include "settings/SettingsBuilders.h"
#include "settings/VendorModelMenu.h"
#include "storage/Global.h"
#include "storage/Settings.h"
#include "storage/VendorModel.h"
#include "theme/UrlOpener.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmar {

// The poll interval is handed over when a sign-in is created; changing it later does not affect
// one that is running.
GitHubCopilotConfigView::GitHubCopilotConfigView(QObject* parent)
    : VendorConfigForm(parent)
    , pollInterval_(GitHubDeviceLogin::defaultPollInterval) {}

GitHubCopilotConfigView::~GitHubCopilotConfigView() = default;

QWidget* GitHubCopilotConfigView::loadView() {
    auto* view = new QWidget;
    auto* stack = new QVBoxLayout(view);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);

    //: Settings > AI vendor
    connectGithubButton_ = makeFormButton(tr("Connect to GitHub"));
    connect(connectGithubButton_, &QPushButton::clicked, this,
            &GitHubCopilotConfigView::startGitHubLogin);
    stack->addWidget(makeSettingsRow(QStringLiteral("GitHub Copilot"), {}, connectGithubButton_));
    stack->addWidget(makeSettingsCaption(
        //: Settings > AI vendor
        tr("Connect your GitHub account to use your Copilot models in Quillmar.")));

    githubLoginContainerView_ = new QWidget;
    auto* codePanel = new QVBoxLayout(githubLoginContainerView_);
    codePanel->setContentsMargins(0, 0, 0, 0);
    codePanel->setSpacing(12);
    codePanel->addWidget(makeSettingsCaption(
        //: Settings > AI vendor
        tr("Copy this code, then enter it on GitHub to finish connecting.")));
    githubUserCode_ = new QLabel;
    githubUserCode_->setTextFormat(Qt::PlainText);
    githubUserCode_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    codeFont.setPointSizeF(17);
    codeFont.setWeight(QFont::DemiBold);
    githubUserCode_->setFont(codeFont);
    //: Settings > AI vendor
    auto* copyButton = makeFormButton(tr("Copy Code"));
    connect(copyButton, &QPushButton::clicked, this, &GitHubCopilotConfigView::copyCode);
    auto* codeRow = new QHBoxLayout;
    codeRow->setSpacing(12);
    codeRow->addWidget(githubUserCode_);
    codeRow->addWidget(copyButton);
    codeRow->addStretch();
    codePanel->addLayout(codeRow);
    //: Settings > AI vendor
    auto* openButton = makeFormButton(tr("Open GitHub"));
    connect(openButton, &QPushButton::clicked, this, &GitHubCopilotConfigView::openGitHubLogin);
    //: Settings > AI vendor
    auto* cancelButton = makeFormButton(tr("Cancel"));
    connect(cancelButton, &QPushButton::clicked, this, &GitHubCopilotConfigView::cancelLogin);
    waitingIndicator_ = new QProgressBar;
    // A range from 0 to 0 turns the bar into a busy indicator without a percentage, as the length
    // of the wait is unknown.
    waitingIndicator_->setRange(0, 0);
    waitingIndicator_->setTextVisible(false);
    waitingIndicator_->setFixedSize(60, 12);
    waitingIndicator_->hide();
    auto* actionRow = new QHBoxLayout;
    actionRow->setSpacing(8);
    actionRow->addWidget(openButton);
    actionRow->addWidget(cancelButton);
    actionRow->addWidget(waitingIndicator_);
    actionRow->addStretch();
    codePanel->addLayout(actionRow);
    // Stays hidden until the presentUserCode callback has a code to show.
    githubLoginContainerView_->hide();
    stack->addWidget(githubLoginContainerView_);

    settingsContainerView_ = new QWidget;
    auto* settingsPanel = new QVBoxLayout(settingsContainerView_);
    settingsPanel->setContentsMargins(0, 0, 0, 0);
    settingsPanel->setSpacing(16);
    //: Settings > AI vendor
    vendorDefaultModelButton_ = makeFormButton(tr("Choose Model…"));
    vendorDefaultModelButton_->setFixedWidth(260);
    // A pick in the menu comes back through this callback, with the model's name.
    modelMenu_ = new VendorModelMenu(
        vendorDefaultModelButton_, [this](const QString& model) { selectModel(model); }, this);
    connect(vendorDefaultModelButton_, &QPushButton::clicked, this,
            &GitHubCopilotConfigView::showModelMenu);
    //: Settings > AI vendor
    settingsPanel->addWidget(makeSettingsRow(tr("Default model"), {}, vendorDefaultModelButton_));
    defaultVendorSwitch_ = makeDefaultVendorSwitch();
    //: Settings > AI vendor
    settingsPanel->addWidget(makeSettingsRow(tr("Default vendor"), {}, defaultVendorSwitch_));
    //: Settings > AI vendor
    auto* disconnectButton = makeFormButton(tr("Disconnect"));
    connect(disconnectButton, &QPushButton::clicked, this, &GitHubCopilotConfigView::logout);
    //: Settings > AI vendor
    settingsPanel->addWidget(makeSettingsRow(tr("Account"), {}, disconnectButton));
    stack->addWidget(settingsContainerView_);
    return view;
}

// Redraws the form from the vendor, which must not be null because it is dereferenced here. Hiding
// the code panel does not end a sign-in; cancelLogin() does that.
void GitHubCopilotConfigView::configure(const std::shared_ptr<VendorModel>& vendor) {
    vendorModel_ = vendor;
    const QString model = effectiveDefaultModel(*vendor);
    // The button keeps its width; a long name is cut in the middle.
    vendorDefaultModelButton_->setText(middleElided(vendorDefaultModelButton_, model, 236));
    // The tooltip carries the whole name, since the button may show a shortened one.
    vendorDefaultModelButton_->setToolTip(model);
    defaultVendorSwitch_->setChecked(isDefaultVendor());
    // Only the key held by the vendor object counts, so a token that could not be saved to the
    // keychain still shows as connected during this run.
    const bool connected = !vendor->apiKey.isEmpty();
    connectGithubButton_->setText(connected
                                      //: Settings > AI vendor
                                      ? tr("Copilot is Connected")
                                      //: Settings > AI vendor
                                      : tr("Connect to GitHub"));
    settingsContainerView_->setVisible(connected);
    githubLoginContainerView_->hide();
}

void GitHubCopilotConfigView::startGitHubLogin() {
    // One sign-in at a time: Connect while one runs does nothing more.
    if (!vendorModel_ || !vendorModel_->apiKey.isEmpty() || (login_ && !login_->isFinished())) {
        return;
    }
    *isCancel_ = false;
    // The callbacks do not keep the form alive, so each one checks self before it touches a
    // widget. The vendor is held by a shared pointer and stays valid for as long as the callbacks
    // exist.
    const QPointer<GitHubCopilotConfigView> self(this);
    const std::shared_ptr<VendorModel> vendor = vendorModel_;
    GitHubDeviceLogin::Callbacks callbacks{
        .presentUserCode =
            [self](const QString& code) {
                if (self) {
                    self->githubUserCode_->setText(code);
                    self->githubLoginContainerView_->show();
                }
            },
        .started =
            [self] {
                if (self) {
                    self->waitingIndicator_->show();
                }
            },
        .finished =
            [self, vendor] {
                if (!self) {
                    return;
                }
                // finished also runs after a cancel or a failure, so the key tells whether there
                // is something new to show. If the form has been given another vendor meanwhile,
                // it is not redrawn, as that would put the old vendor back on screen.
                if (!vendor->apiKey.isEmpty() && self->vendorModel_ == vendor) {
                    self->configure(vendor);
                }
                self->waitingIndicator_->hide();
            },
        .failed =
            [self](const QString& message) {
                if (self) {
                    // The login object runs finished after this callback. When a token was issued
                    // but could not be saved, the alert comes from here and finished then shows
                    // the form as connected.
                    self->githubLoginContainerView_->hide();
                    //: Alert title
                    self->presentAlert(tr("Error"), message);
                }
            },
    };
    // Deletes itself when its loop ends, and goes with this form.
    login_ = new GitHubDeviceLogin(vendor, isCancel_, std::move(callbacks), pollInterval_, this);
    // If the login object ends early, for example because there is no client ID, it deletes itself
    // and login_ becomes null, so Connect can be used again.
    login_->start();
}

void GitHubCopilotConfigView::cancelLogin() {
    *isCancel_ = true;
    // Null when no sign-in was started or the last one has already deleted itself.
    if (login_) {
        login_->cancel();
    }
    // The finished callback hides only the waiting indicator when there is no key, so the panel
    // has to be hidden here.
    githubLoginContainerView_->hide();
}

void GitHubCopilotConfigView::openGitHubLogin() {
    // Nothing is opened when secureURL() gives no address.
    if (const auto url = GitHubEndpoints::secureURL(GitHubEndpoints::webHost(),
                                                    GitHubDeviceLogin::deviceLoginPath)) {
        openURLString(url->toString());
    }
}

void GitHubCopilotConfigView::copyCode() {
    Global::copyToPasteboard(githubUserCode_->text());
}

void GitHubCopilotConfigView::logout() {
    if (!vendorModel_) {
        return;
    }
    // An empty key is what this form treats as disconnected. A failed write is reported, and
    // configure() then shows the state of the key the vendor holds.
    reportKeychainFailure(vendorModel_->storeAPIKey(QString(), LLMService::vendorKeychain()));
    configure(vendorModel_);
}

void GitHubCopilotConfigView::showModelMenu() {
    // The vendor is passed at each opening, so the menu works with the one configured last.
    modelMenu_->show(vendorModel_, llmService());
}

void GitHubCopilotConfigView::selectModel(const QString& model) {
    if (!vendorModel_) {
        return;
    }
    // Stored before configure() runs, which asks for the default model again to label the button.
    Settings::setDefaultVendorOption(vendorModel_->id, QStringLiteral("default_model"), model);
    configure(vendorModel_);
}

} // namespace quillmar
