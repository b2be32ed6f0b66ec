#pragma once

#include "settings/VendorConfigForm.h"

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace quillmar {

class VendorModelMenu;

// The form of an HTTP vendor: a built-in one (only its key, default model and
// default flag change) or a custom OpenAI-compatible one (also its name, host
// and sub-path). Fields commit when their editing ends; the key goes to the
// keychain only, the other fields to the stored vendor list.
class OpenAICompatibleConfigView : public VendorConfigForm {
    Q_OBJECT
public:
    explicit OpenAICompatibleConfigView(QObject* parent = nullptr);
    ~OpenAICompatibleConfigView() override;

    void configure(const std::shared_ptr<VendorModel>& vendor) override;

    void commitName();
    void commitAPIKey();
    void commitHost();
    void commitSubPath();
    void showModelMenu();
    void selectModel(const QString& model);

    QLineEdit* vendorNameTextField() const { return vendorNameTextField_; }
    QLineEdit* vendorAPIKeyTextField() const { return vendorAPIKeyTextField_; }
    QLineEdit* vendorHostTextField() const { return vendorHostTextField_; }
    QLineEdit* vendorSubPathTextField() const { return vendorSubPathTextField_; }
    QPushButton* vendorDefaultModelButton() const { return vendorDefaultModelButton_; }
    QCheckBox* defaultVendorSwitch() const { return defaultVendorSwitch_; }
    VendorModelMenu& modelMenu() const { return *modelMenu_; }

protected:
    QWidget* loadView() override;

private:
    // Stores field's text in the editable vendor's field (name, host or
    // sub-path); a built-in vendor's field is reset with an alert instead.
    bool commitField(QLineEdit* field, QString VendorModel::*member);

    QLineEdit* vendorNameTextField_ = nullptr;
    QLineEdit* vendorAPIKeyTextField_ = nullptr;
    QLineEdit* vendorHostTextField_ = nullptr;
    QLineEdit* vendorSubPathTextField_ = nullptr;
    QPushButton* vendorDefaultModelButton_ = nullptr;
    QCheckBox* defaultVendorSwitch_ = nullptr;
    VendorModelMenu* modelMenu_ = nullptr;
};

} // namespace quillmar
