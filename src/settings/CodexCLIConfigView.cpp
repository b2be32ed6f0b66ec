/*
 * Builds a settings form and fills its status labels, model popup and account buttons from
 * asynchronous answers of a Codex service. configure() shows the stored path and starts two
 * independent requests, one for the status and one for the models, each counted by its own request
 * number. Editing the path, pressing Refresh or running an account command first stores the path
 * field, so the next request uses the path the user sees. loadView() must have run before, since
 * the other methods use its widgets without a check.
 */
#include "settings/CodexCLIConfigView.h"

#include "agents/CodexCLIModelOptions.h"
#include "agents/CodexCLIService.h"
#include "assistant/LLMService.h"
#include "settings/SettingsBuilders.h"
#include "storage/Settings.h"
#include "storage/VendorModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmar {

namespace {

const QString defaultModelKey = QStringLiteral("default_model");

} // namespace

CodexCLIConfigView::CodexCLIConfigView(QObject* parent)
    : VendorConfigForm(parent) {}

CodexCLIConfigView::~CodexCLIConfigView() = default;

// Creates the widgets without vendor data; configure() fills them. The view is returned without a
// parent, so it is up to the caller to take it over.
QWidget* CodexCLIConfigView::loadView() {
    auto* view = new QWidget;
    auto* stack = new QVBoxLayout(view);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);

    statusValue_ = new QLabel;
    versionValue_ = new QLabel;
    // Both texts come from outside the form, so they are shown as plain text and markup in them is
    // not interpreted. The limit of 290 is also the width showStatus() shortens to.
    for (QLabel* value : {statusValue_, versionValue_}) {
        value->setMaximumWidth(290);
        value->setTextFormat(Qt::PlainText);
    }
    //: Settings > AI vendor
    stack->addWidget(makeSettingsRow(tr("Status"), {}, statusValue_));
    //: Settings > AI vendor
    stack->addWidget(makeSettingsRow(tr("Version"), {}, versionValue_));

    //: Settings > AI vendor
    pathField_ = makeFormTextField(tr("Auto-detect"), false);
    //: Settings > AI vendor
    pathField_->setToolTip(tr("The full path to the Codex executable, such as ~/bin/codex. Leave "
                              "empty to detect Codex automatically."));
    //: Settings > AI vendor
    pathField_->setAccessibleName(tr("Codex executable path"));
    // editingFinished can also fire when the field loses focus without an edit; pathAction() then
    // does nothing.
    connect(pathField_, &QLineEdit::editingFinished, this, &CodexCLIConfigView::pathAction);
    pathValue_ = new QLabel;
    pathValue_->setTextFormat(Qt::PlainText);
    pathValue_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont small = pathValue_->font();
    small.setPointSizeF(11);
    pathValue_->setFont(small);
    auto* pathGroup = new QWidget;
    auto* pathLayout = new QVBoxLayout(pathGroup);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    pathLayout->setSpacing(6);
    //: Settings > AI vendor
    pathLayout->addWidget(makeFormFieldRow(tr("Executable path"), pathField_));
    //: Settings > AI vendor
    pathLayout->addWidget(makeSettingsCaption(tr("Leave empty to detect Codex automatically.")));
    pathLayout->addWidget(pathValue_);
    stack->addWidget(pathGroup);

    modelPopup_ = new QComboBox;
    modelPopup_->setFixedWidth(260);
    // activated is emitted for choices made by the user, not for changes made by code, so
    // refilling the list is not taken for a pick.
    connect(modelPopup_, &QComboBox::activated, this, &CodexCLIConfigView::selectModel);
    //: Settings > AI vendor
    stack->addWidget(makeSettingsRow(tr("Default model"), {}, modelPopup_));

    defaultSwitch_ = makeDefaultVendorSwitch();
    //: Settings > AI vendor
    stack->addWidget(makeSettingsRow(tr("Default vendor"), {}, defaultSwitch_));

    //: Settings > AI vendor
    loginButton_ = makeFormButton(tr("Login"));
    //: Settings > AI vendor
    logoutButton_ = makeFormButton(tr("Logout"));
    //: Settings > AI vendor
    refreshButton_ = makeFormButton(tr("Refresh"));
    connect(loginButton_, &QPushButton::clicked, this, &CodexCLIConfigView::login);
    connect(logoutButton_, &QPushButton::clicked, this, &CodexCLIConfigView::logout);
    connect(refreshButton_, &QPushButton::clicked, this, &CodexCLIConfigView::refreshAction);
    auto* buttons = new QWidget;
    auto* buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->setSpacing(8);
    for (QPushButton* button : {loginButton_, logoutButton_, refreshButton_}) {
        buttonLayout->addWidget(button);
    }
    //: Settings > AI vendor
    stack->addWidget(makeSettingsRow(tr("Account"), {}, buttons));
    return view;
}

void CodexCLIConfigView::configure(const std::shared_ptr<VendorModel>& vendor) {
    // Set first, because refreshModels() returns at once without a vendor.
    vendorModel_ = vendor;
    pathField_->setText(CodexCLIService::configuredPath());
    defaultSwitch_->setChecked(isDefaultVendor());
    refreshStatus();
    refreshModels();
}

void CodexCLIConfigView::refreshStatus() {
    // A new number makes the earlier status requests stale; showStatus() compares against it.
    const int number = ++statusRequestID_;
    const QString path = CodexCLIService::configuredPath();
    //: Settings > AI vendor
    statusValue_->setText(tr("Checking..."));
    statusValue_->setToolTip({});
    versionValue_->setText(QStringLiteral("-"));
    pathValue_->clear();
    pathValue_->setToolTip({});
    // Neither button can be pressed while the sign-in state is unknown. showStatus() enables at
    // most one of them.
    loginButton_->setEnabled(false);
    logoutButton_->setEnabled(false);
    // The form may be destroyed before the answer comes; the guarded pointer is then null and the
    // answer is dropped.
    const QPointer<CodexCLIConfigView> self(this);
    llmService().codex().fetchStatus([self, number, path](const CodexCLIStatus& status) {
        if (self) {
            self->showStatus(status, number, path);
        }
    });
}

void CodexCLIConfigView::showStatus(const CodexCLIStatus& status, int number, const QString& path) {
    // Example: a check goes out as number 4, then Refresh sends number 5. The answer tagged 4 is
    // ignored even if it arrives last. The path test also catches a stored path that was changed
    // without going through this form.
    if (number != statusRequestID_ || path != CodexCLIService::configuredPath()) {
        return;
    }
    statusValue_->setText(middleElided(statusValue_, status.statusText, 290));
    statusValue_->setToolTip(status.statusText);
    versionValue_->setText(status.version.isEmpty()
                               ? QStringLiteral("-")
                               : middleElided(versionValue_, status.version, 290));
    QString note;
    if (status.executablePath) {
        note = path.isEmpty()
                   //: Settings > AI vendor
                   ? tr("Detected: %1").arg(*status.executablePath)
                   //: Settings > AI vendor
                   : tr("Using: %1").arg(*status.executablePath);
        // The sign-in state is read from the start of the status text, ignoring case: "Logged in
        // as x" enables Logout, while "Not logged in" does not match and enables Login.
        const bool loggedIn = status.statusText.toLower().startsWith(QLatin1String("logged in"));
        logoutButton_->setEnabled(loggedIn);
        loginButton_->setEnabled(!loggedIn);
    } else {
        // Without an executable both buttons stay disabled, as refreshStatus() left them.
        note = path.isEmpty()
                   //: Settings > AI vendor
                   ? tr("Codex was not found. Enter its path above.")
                   //: Settings > AI vendor
                   : tr("The configured Codex path is not executable.");
    }
    pathValue_->setText(note);
    pathValue_->setToolTip(note);
}

void CodexCLIConfigView::refreshModels() {
    if (!vendorModel_) {
        return;
    }
    const int number = ++modelRequestID_;
    const QString path = CodexCLIService::configuredPath();
    const QString selected = effectiveDefaultModel(*vendorModel_);
    // The fallback list, with the selected model added, fills the popup at once, so it can be used
    // while the program is being asked. The fetched list replaces it later.
    populateModels(CodexCLIModelOptions::modelIDsAddingSelected(
        CodexCLIModelOptions::fallbackModelIDs, selected));
    const QPointer<CodexCLIConfigView> self(this);
    llmService().codex().fetchModelIDs(selected, [self, number, path](const QStringList& ids) {
        if (self && number == self->modelRequestID_ && path == CodexCLIService::configuredPath()) {
            self->populateModels(ids);
        }
    });
}

// The popup's current text comes first, then the stored default; if that choice is not in the
// list, the first entry takes its place. With "b" shown and the list "a", "c", the choice becomes
// "a" and is stored as the new default.
void CodexCLIConfigView::populateModels(const QStringList& ids) {
    const QString current =
        modelPopup_->currentIndex() >= 0 ? modelPopup_->currentText() : QString();
    const QString stored = vendorModel_ ? effectiveDefaultModel(*vendorModel_) : QString();
    // The user's current pick survives a refresh of the list.
    QString choice = current.isEmpty() ? stored : current;
    if (!ids.contains(choice)) {
        // An empty list offers no replacement, so a choice that is neither empty nor retired is
        // kept. findText() then gives -1 and the popup shows no selection.
        if (!ids.isEmpty()) {
            choice = ids.first();
        } else if (choice.isEmpty() || CodexCLIModelOptions::isRetiredModelID(choice)) {
            choice = CodexCLIModelOptions::defaultModel;
        }
    }
    {
        // clear() and addItems() move the current index themselves; the blocker keeps these
        // passing states from being announced.
        const QSignalBlocker blocker(modelPopup_);
        modelPopup_->clear();
        modelPopup_->addItems(ids);
        modelPopup_->setCurrentIndex(choice.isEmpty() ? -1 : modelPopup_->findText(choice));
    }
    // A refresh that ends on the stored model writes nothing; otherwise the vendor object and the
    // settings are changed together.
    if (vendorModel_ && choice != stored) {
        vendorModel_->defaultModel = choice;
        Settings::setDefaultVendorOption(vendorModel_->id, defaultModelKey, choice);
    }
}

void CodexCLIConfigView::selectModel() {
    if (!vendorModel_ || modelPopup_->currentIndex() < 0) {
        return;
    }
    const QString model = modelPopup_->currentText();
    vendorModel_->defaultModel = model;
    Settings::setDefaultVendorOption(vendorModel_->id, defaultModelKey, model);
}

bool CodexCLIConfigView::applyPathField() {
    const QString old = CodexCLIService::configuredPath();
    CodexCLIService::saveCLIPath(pathField_->text());
    const QString stored = CodexCLIService::configuredPath();
    // The field shows what was stored, not what was typed, so the two agree even if saving altered
    // the text. Text that saves to the old path counts as no change.
    pathField_->setText(stored);
    if (stored == old) {
        return false;
    }
    // Answers still on their way belong to the old path. Both numbers are raised because a caller
    // may send only one new request at first, as runAccountCommand() does.
    ++statusRequestID_;
    ++modelRequestID_;
    return true;
}

void CodexCLIConfigView::pathAction() {
    if (applyPathField()) {
        refreshStatus();
        refreshModels();
    }
}

// The result of applyPathField() is not needed here: Refresh asks again even for an unchanged
// path, since the program behind it may have been installed or updated.
void CodexCLIConfigView::refreshAction() {
    applyPathField();
    refreshStatus();
    refreshModels();
}

// Runs one Codex subcommand and then asks for the status anew, as the command's output is not used
// to judge the outcome. A changed path needs a new model list at once, while the status waits for
// the command.
void CodexCLIConfigView::runAccountCommand(const QString& argument, const QString& statusText) {
    if (applyPathField()) {
        refreshModels();
    }
    const QString path = CodexCLIService::configuredPath();
    // Drops a status answer still in flight, which would otherwise overwrite statusText and enable
    // a button while the command runs.
    ++statusRequestID_;
    statusValue_->setText(statusText);
    loginButton_->setEnabled(false);
    logoutButton_->setEnabled(false);
    const QPointer<CodexCLIConfigView> self(this);
    llmService().codex().run({argument}, [self, path](const QString&) {
        // A command that ran for a former path does not start a check of the new one.
        if (self && path == CodexCLIService::configuredPath()) {
            self->refreshStatus();
        }
    });
}

void CodexCLIConfigView::login() {
    //: Settings > AI vendor
    runAccountCommand(QStringLiteral("login"), tr("Opening Codex login..."));
}

void CodexCLIConfigView::logout() {
    //: Settings > AI vendor
    runAccountCommand(QStringLiteral("logout"), tr("Logging out..."));
}

} // namespace quillmar
