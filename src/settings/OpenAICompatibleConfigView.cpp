/*
 * Builds the vendor form, fills it from a vendor and writes edits back. loadView creates the
 * controls, configure copies the vendor's values into them, and each text field's end of editing
 * runs its commit method. Name, host and sub-path share commitField, while the key and the default
 * model have their own ways of being stored. The form and its owner share the vendor object, so a
 * commit changes it in place.
 */
#include "settings/OpenAICompatibleConfigView.h"

#include "assistant/LLMService.h"
#include "settings/SettingsBuilders.h"
#include "settings/VendorModelMenu.h"
#include "storage/AIVendorSettings.h"
#include "storage/Settings.h"
#include "storage/VendorModel.h"
#include "theme/Alert.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmar {

OpenAICompatibleConfigView::OpenAICompatibleConfigView(QObject* parent)
    : VendorConfigForm(parent) {}

OpenAICompatibleConfigView::~OpenAICompatibleConfigView() = default;

// The control pointers are null until this has run, so configure and the commit methods that read
// a field depend on it.
QWidget* OpenAICompatibleConfigView::loadView() {
    auto* view = new QWidget;
    auto* stack = new QVBoxLayout(view);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);

    //: Settings > AI vendor
    vendorNameTextField_ = makeFormTextField(tr("Vendor name"), false);
    //: Settings > AI vendor
    vendorAPIKeyTextField_ = makeFormTextField(tr("Secret key"), true);
    vendorHostTextField_ = makeFormTextField(QStringLiteral("api.openai.com"), false);
    vendorSubPathTextField_ = makeFormTextField(QStringLiteral("/v1"), false);
    // One row per field keeps the label, the field and its commit method together; a new field
    // needs only a new row here, besides its own commit method.
    const struct {
        QString label;
        QLineEdit* field;
        void (OpenAICompatibleConfigView::*commit)();
    } fields[] = {
        //: Settings > AI vendor
        {tr("Name"), vendorNameTextField_, &OpenAICompatibleConfigView::commitName},
        //: Settings > AI vendor
        {tr("API Key"), vendorAPIKeyTextField_, &OpenAICompatibleConfigView::commitAPIKey},
        //: Settings > AI vendor
        {tr("Host"), vendorHostTextField_, &OpenAICompatibleConfigView::commitHost},
        //: Settings > AI vendor
        {tr("Sub Path"), vendorSubPathTextField_, &OpenAICompatibleConfigView::commitSubPath},
    };
    for (const auto& entry : fields) {
        entry.field->setAccessibleName(entry.label);
        // editingFinished comes on Return as well as on loss of focus, so a commit method must
        // cope with running again on the same text.
        connect(entry.field, &QLineEdit::editingFinished, this, entry.commit);
        stack->addWidget(makeFormFieldRow(entry.label, entry.field));
    }

    //: Settings > AI vendor
    vendorDefaultModelButton_ = makeFormButton(tr("Choose Model…"));
    // configure shortens the model name to 236, which leaves 24 of this width around the text;
    // change the two numbers together.
    vendorDefaultModelButton_->setFixedWidth(260);
    modelMenu_ = new VendorModelMenu(
        vendorDefaultModelButton_, [this](const QString& model) { selectModel(model); }, this);
    connect(vendorDefaultModelButton_, &QPushButton::clicked, this, [this] { showModelMenu(); });
    //: Settings > AI vendor
    stack->addWidget(makeSettingsRow(tr("Default model"), {}, vendorDefaultModelButton_));

    defaultVendorSwitch_ = makeDefaultVendorSwitch();
    //: Settings > AI vendor
    stack->addWidget(makeSettingsRow(tr("Default vendor"), {}, defaultVendorSwitch_));
    return view;
}

void OpenAICompatibleConfigView::configure(const std::shared_ptr<VendorModel>& vendor) {
    vendorModel_ = vendor;
    // The key field is left out because a built-in vendor takes a key too.
    for (QLineEdit* field : {vendorNameTextField_, vendorHostTextField_, vendorSubPathTextField_}) {
        field->setEnabled(vendor->editable);
    }
    // setText does not emit editingFinished, so filling the form commits nothing.
    vendorNameTextField_->setText(vendor->name);
    vendorAPIKeyTextField_->setText(vendor->apiKey);
    vendorHostTextField_->setText(vendor->host);
    vendorSubPathTextField_->setText(vendor->subPath);
    const QString model = effectiveDefaultModel(*vendor);
    // The button keeps its width; a long name is cut in the middle.
    vendorDefaultModelButton_->setText(middleElided(vendorDefaultModelButton_, model, 236));
    vendorDefaultModelButton_->setToolTip(model);
    defaultVendorSwitch_->setChecked(isDefaultVendor());
}

// The member pointer picks which string of the vendor is written. True means the text was stored,
// even if it equals the old value; false means there is no vendor or it is not editable.
bool OpenAICompatibleConfigView::commitField(QLineEdit* field, QString VendorModel::*member) {
    if (!vendorModel_) {
        return false;
    }
    VendorModel& vendor = *vendorModel_;
    if (vendor.editable) {
        vendor.*member = field->text();
        Settings::saveAIVendors();
        return true;
    }
    // Leaving an untouched field raises no alert. The stored text goes back before the alert, so
    // if editing ends again the two texts already match and no second alert appears.
    if (field->text() != vendor.*member) {
        field->setText(vendor.*member);
        //: Alert title
        presentAlert(tr("Error"),
                     //: Settings > AI vendor
                     tr("You cannot edit the default vendor, please create a new vendor "
                        "instead."));
    }
    return false;
}

void OpenAICompatibleConfigView::commitName() {
    // A refused edit leaves the name as it was, so there is nothing to announce.
    if (commitField(vendorNameTextField_, &VendorModel::name)) {
        notifyVendorDidChange();
    }
}

void OpenAICompatibleConfigView::commitHost() {
    commitField(vendorHostTextField_, &VendorModel::host);
}

void OpenAICompatibleConfigView::commitSubPath() {
    commitField(vendorSubPathTextField_, &VendorModel::subPath);
}

// Does not go through commitField, so the key can be changed on vendors that are not editable as
// well.
void OpenAICompatibleConfigView::commitAPIKey() {
    // Unchanged text writes nothing, so leaving the field again does not
    // repeat a refusal of the keyring.
    if (vendorModel_ && vendorAPIKeyTextField_->text() != vendorModel_->apiKey) {
        reportKeychainFailure(vendorModel_->storeAPIKey(vendorAPIKeyTextField_->text(),
                                                        LLMService::vendorKeychain()));
    }
}

void OpenAICompatibleConfigView::showModelMenu() {
    modelMenu_->show(vendorModel_, llmService());
}

void OpenAICompatibleConfigView::selectModel(const QString& model) {
    if (!vendorModel_) {
        return;
    }
    // Vendors in this list keep the choice as an option under their id instead of in the vendor
    // object.
    if (builtInModelOptionVendorIDs().contains(vendorModel_->id)) {
        Settings::setDefaultVendorOption(vendorModel_->id, QStringLiteral("default_model"), model);
    } else {
        // Saved at once, so the choice is there after a restart even when
        // nothing else of the vendor list changes.
        vendorModel_->defaultModel = model;
        Settings::saveAIVendors();
    }
    // Shows the new model on the button. The other controls are refilled too, so text not yet
    // committed gives way to the vendor's values.
    configure(vendorModel_);
}

} // namespace quillmar
