#pragma once

#include "settings/Preferenceable.h"
#include "settings/SettingsPageViewController.h"
#include "settings/VendorConfigForm.h"
#include "storage/VendorModel.h"

#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QMenu;
class QPushButton;

namespace quillmar {

class LLMService;

// Settings > Vendor: the built-in vendors followed by the user's configured
// ones, adding custom OpenAI-compatible and agent vendors, deleting the
// user's own, and the form of the selected vendor below the list. Every
// change is stored at once.
class SettingVendorViewController : public SettingsPageViewController,
                                    public Preferenceable,
                                    public VendorConfigDelegate {
    Q_OBJECT
public:
    using AlertPresenter = std::function<void(const QString& message, const QString& text)>;

    explicit SettingVendorViewController(QObject* parent = nullptr);
    ~SettingVendorViewController() override;

    QString pageTitle() const override;
    QIcon pageIcon() const override { return settingsPageIcon(tab()); }
    Preferencer::Tab tab() const override { return Preferencer::Tab::vendor; }
    void reloadPage() override {}

    // showAlert() by default.
    void setAlertPresenter(AlertPresenter presenter) { alertPresenter_ = std::move(presenter); }
    // Handed to every form; LLMService::shared() unless set.
    void setLLMService(std::shared_ptr<LLMService> service) { llmService_ = std::move(service); }

    // The built-in vendors, then the configured ones; made afresh each time.
    static VendorList vendorListItems();

    void reloadVendors();
    // Selects the row at index, clamped into the list, and shows its vendor.
    void selectVendor(qsizetype index);
    // The add menu, popped up under the add button.
    QMenu* showAddMenu();
    void addCustomLLMVendor();
    void addCustomAgentVendor();
    void appendVendor(const std::shared_ptr<VendorModel>& vendor);
    // Deletes the vendor of row (the selected row when negative); built-in
    // vendors only raise an alert.
    void deleteVendor(int row = -1);
    void showVendor(const std::shared_ptr<VendorModel>& vendor);
    void vendorDidChange() override;
    // The list's context menu for a row; none outside the rows.
    QMenu* contextMenuForRow(int row);

    QListWidget* vendorOutline() const { return vendorOutline_; }
    QLabel* detailHeading() const { return detailHeading_; }
    QPushButton* addButton() const { return addButton_; }
    VendorConfigForm* currentController() const { return currentController_; }
    const std::shared_ptr<VendorModel>& selectedVendor() const { return selectedVendor_; }
    int listHeight() const;

protected:
    void buildContent(QVBoxLayout* content) override;

private:
    QListWidget* vendorOutline_ = nullptr;
    QWidget* formContainerView_ = nullptr;
    QLabel* detailHeading_ = nullptr;
    QPushButton* addButton_ = nullptr;
    VendorConfigForm* currentController_ = nullptr;
    std::shared_ptr<VendorModel> selectedVendor_;
    QPointer<QMenu> menu_;
    AlertPresenter alertPresenter_;
    std::shared_ptr<LLMService> llmService_;
};

} // namespace quillmar
