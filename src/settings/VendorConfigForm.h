#pragma once

#include "theme/ViewController.h"

#include <QStringList>
#include <expected>
#include <functional>
#include <memory>

class QCheckBox;

namespace quillmar {

class LLMService;
struct VendorModel;

// What a vendor form tells the vendor page: it renamed the vendor it shows.
class VendorConfigDelegate {
public:
    virtual ~VendorConfigDelegate() = default;
    virtual void vendorDidChange() = 0;
};

// The base of the four vendor forms of the vendor settings page: it shows one
// vendor, writes every change at once, and lets the page's background show
// through. Main thread only.
class VendorConfigForm : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

    // The ids whose chosen default model is a vendor option ("default_model")
    // rather than a field of the stored vendor record.
    static const QStringList& builtInModelOptionVendorIDs();
    // The vendor's "default_model" option when its id is one of those above
    // and the option is not empty; otherwise its defaultModel.
    static QString effectiveDefaultModel(const VendorModel& vendor);

    // Shows the vendor; the view must be loaded.
    virtual void configure(const std::shared_ptr<VendorModel>& vendor) = 0;
    const std::shared_ptr<VendorModel>& vendorModel() const { return vendorModel_; }

    // The service that lists models; LLMService::shared() unless set.
    void setLLMService(std::shared_ptr<LLMService> service) { llmService_ = std::move(service); }
    LLMService& llmService() const;
    // Not owned; the page outlives its forms.
    void setDelegate(VendorConfigDelegate* delegate) { delegate_ = delegate; }

    using AlertPresenter = std::function<void(const QString& message, const QString& text)>;
    // showAlert() by default.
    void setAlertPresenter(AlertPresenter presenter) { alertPresenter_ = std::move(presenter); }

    void applyTheme() override;

protected:
    // Whether "default_vendor" names the shown vendor.
    bool isDefaultVendor() const;
    // On: "default_vendor" names the shown vendor; off: no default vendor.
    void setDefaultVendor(bool on);
    QCheckBox* makeDefaultVendorSwitch();
    void notifyVendorDidChange();
    void presentAlert(const QString& message, const QString& text) const;
    // Tells the user when the keyring refused a key, token or environment.
    void reportKeychainFailure(const std::expected<void, QString>& stored) const;

    std::shared_ptr<VendorModel> vendorModel_;

private:
    std::shared_ptr<LLMService> llmService_;
    VendorConfigDelegate* delegate_ = nullptr;
    AlertPresenter alertPresenter_;
};

} // namespace quillmar
