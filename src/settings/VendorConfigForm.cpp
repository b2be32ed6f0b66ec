/*
 * Holds what the vendor forms share: finding the default model, reading and writing the default
 * vendor in the user defaults, and passing alerts and changes on to the page. The helpers work on
 * vendorModel_, and those for the default vendor do nothing or answer false while it is null. The
 * service and the alert presenter can be replaced from outside, with shared ones used otherwise.
 */
#include "settings/VendorConfigForm.h"

#include "assistant/LLMService.h"
#include "platform/core/UserDefaults.h"
#include "storage/Settings.h"
#include "storage/VendorModel.h"
#include "theme/Alert.h"

#include <QCheckBox>

namespace quillmar {

const QStringList& VendorConfigForm::builtInModelOptionVendorIDs() {
    static const QStringList ids{"open_ai",     "google_ai",     "anthropic_ai",
                                 "deepseek_ai", "openrouter_ai", "github_copilot_ai",
                                 "codex_cli"};
    return ids;
}

QString VendorConfigForm::effectiveDefaultModel(const VendorModel& vendor) {
    if (builtInModelOptionVendorIDs().contains(vendor.id)) {
        // A missing option and an empty one are treated alike: both fall through to the model in
        // the vendor record.
        const QString option =
            Settings::defaultVendorOption(vendor.id, QStringLiteral("default_model"))
                .value_or(QString());
        if (!option.isEmpty()) {
            return option;
        }
    }
    return vendor.defaultModel;
}

LLMService& VendorConfigForm::llmService() const {
    return llmService_ ? *llmService_ : *LLMService::shared();
}

void VendorConfigForm::applyTheme() {
    ViewController::applyTheme();
    if (isViewLoaded()) {
        // Set after the base class has applied the theme, so that this value is the one that
        // stays.
        view()->setAutoFillBackground(false);
    }
}

bool VendorConfigForm::isDefaultVendor() const {
    return vendorModel_ && UserDefaults::standard()->stringForKey(
                               QString(Settings::Key::defaultVendor)) == vendorModel_->id;
}

// Switching on overwrites the id stored before, so at most one vendor is the default.
void VendorConfigForm::setDefaultVendor(bool on) {
    if (!vendorModel_) {
        return;
    }
    const auto defaults = UserDefaults::standard();
    const QString key(Settings::Key::defaultVendor);
    static_cast<void>(on ? defaults->setObject(key, vendorModel_->id)
                         : defaults->removeObject(key));
}

QCheckBox* VendorConfigForm::makeDefaultVendorSwitch() {
    auto* toggle = new QCheckBox;
    // clicked is sent for user action but not for setChecked(), so a form can show the stored
    // state without writing it back.
    connect(toggle, &QCheckBox::clicked, this, [this](bool on) { setDefaultVendor(on); });
    return toggle;
}

void VendorConfigForm::presentAlert(const QString& message, const QString& text) const {
    if (alertPresenter_) {
        alertPresenter_(message, text);
    } else {
        showAlert(message, text);
    }
}

void VendorConfigForm::reportKeychainFailure(const std::expected<void, QString>& stored) const {
    // Success is silent; only a stored error reaches the user.
    if (!stored) {
        //: Alert title
        presentAlert(tr("Error"), VendorModel::keychainWriteFailure(stored.error()));
    }
}

void VendorConfigForm::notifyVendorDidChange() {
    if (delegate_) {
        delegate_->vendorDidChange();
    }
}

} // namespace quillmar
