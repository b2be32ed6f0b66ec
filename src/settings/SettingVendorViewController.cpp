/*
 * Lists the built-in and configured vendors and shows a settings form for the selected one below
 * the list. Row numbers are indexes into vendorListItems, so whatever changes the configured
 * vendors must call reloadVendors before a row is used again. Selecting a row leads to showVendor,
 * which replaces the form; the form reports edits back through vendorDidChange, which refreshes
 * the heading and that one row. Adding and deleting both change the global list, save it, reload
 * the rows and then select a vendor.
 */
#include "settings/SettingVendorViewController.h"

#include "assistant/LLMService.h"
#include "platform/core/UserDefaults.h"
#include "settings/ACPAgentConfigView.h"
#include "settings/CodexCLIConfigView.h"
#include "settings/GitHubCopilotConfigView.h"
#include "settings/OpenAICompatibleConfigView.h"
#include "settings/SettingsBuilders.h"
#include "settings/SettingsCardView.h"
#include "settings/VendorCellView.h"
#include "storage/AIVendorSettings.h"
#include "storage/Global.h"
#include "storage/Settings.h"
#include "theme/Alert.h"

#include <QApplication>
#include <QHostInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

namespace quillmar {

namespace {

QString newVendorUUID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// Picks the form by vendor id alone. An id such as "acp_" plus a UUID gets the agent form, while a
// bare UUID, as addCustomLLMVendor makes, falls through to the OpenAI-compatible one. The prefix
// used in addCustomAgentVendor must therefore match the one tested here.
std::unique_ptr<VendorConfigForm> makeForm(const VendorModel& vendor) {
    if (vendor.id == QLatin1String("codex_cli")) {
        return std::make_unique<CodexCLIConfigView>();
    }
    if (vendor.id == QLatin1String("github_copilot_ai")) {
        return std::make_unique<GitHubCopilotConfigView>();
    }
    if (vendor.id.startsWith(QLatin1String("acp_"))) {
        return std::make_unique<ACPAgentConfigView>();
    }
    return std::make_unique<OpenAICompatibleConfigView>();
}

} // namespace

SettingVendorViewController::SettingVendorViewController(QObject* parent)
    : SettingsPageViewController(parent)
    , alertPresenter_(showAlert) {}

SettingVendorViewController::~SettingVendorViewController() = default;

QString SettingVendorViewController::pageTitle() const {
    //: Settings window sidebar
    return tr("Vendor");
}

// Built-in vendors come first and configured ones after them. appendVendor depends on this order
// when it takes the last index for the vendor it has just added.
VendorList SettingVendorViewController::vendorListItems() {
    return Global::builtInVendors() + Global::configuredVendors();
}

void SettingVendorViewController::buildContent(QVBoxLayout* content) {
    //: Settings > AI vendor
    addButton_ = makeFormButton(tr("Add Vendor…"));
    connect(addButton_, &QPushButton::clicked, this, [this] { showAddMenu(); });
    content->addWidget(makeSettingsRow(
        //: Settings > AI vendor
        tr("AI Vendors"),
        //: Settings > AI vendor
        tr("Choose a vendor to manage its connection and default model."), addButton_));

    vendorOutline_ = new QListWidget;
    //: Settings > AI vendor
    configureSettingsList(vendorOutline_, tr("AI vendors"));
    vendorOutline_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(vendorOutline_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A click below the last row gives row -1, for which contextMenuForRow returns null, so no
        // menu opens.
        if (QMenu* menu = contextMenuForRow(vendorOutline_->indexAt(at).row())) {
            menu->popup(vendorOutline_->viewport()->mapToGlobal(at));
        }
    });
    connect(vendorOutline_, &QListWidget::currentRowChanged, this, [this](int row) {
        const VendorList vendors = vendorListItems();
        if (row >= 0 && row < vendors.size()) {
            showVendor(vendors[row]);
        }
    });
    content->addWidget(makeSettingsCard({vendorOutline_}));

    //: Settings > AI vendor
    detailHeading_ = makeSettingsHeading(tr("Vendor Settings"));
    content->addWidget(detailHeading_);

    formContainerView_ = new QWidget;
    auto* formLayout = new QVBoxLayout(formContainerView_);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(12);
    content->addWidget(makeSettingsCard({formContainerView_}));

    reloadVendors();
    const VendorList vendors = vendorListItems();
    const auto defaultVendor =
        UserDefaults::standard()->stringForKey(QString(Settings::Key::defaultVendor));
    // The first vendor is shown when no default is stored or the stored id is no longer listed.
    qsizetype initial = 0;
    for (qsizetype index = 0; defaultVendor && index < vendors.size(); ++index) {
        if (vendors[index]->id == *defaultVendor) {
            initial = index;
            break;
        }
    }
    selectVendor(initial);
}

int SettingVendorViewController::listHeight() const {
    return vendorOutline_->height();
}

void SettingVendorViewController::reloadVendors() {
    // Clearing and refilling would emit currentRowChanged and swap the form halfway through. With
    // signals blocked the form stays, and callers follow up with selectVendor to bring it in line
    // with the list.
    const QSignalBlocker blocker(vendorOutline_);
    const int current = vendorOutline_->currentRow();
    vendorOutline_->clear();
    for (const auto& vendor : vendorListItems()) {
        auto* item = new QListWidgetItem(vendorOutline_);
        item->setSizeHint(QSize(0, settingsListRowHeight));
        auto* cell = new VendorCellView;
        cell->configure(*vendor);
        vendorOutline_->setItemWidget(item, cell);
    }
    // The selection is restored by row number, not by vendor. After a deletion the same number can
    // mean the next vendor, and if the last row is gone nothing is current.
    if (current >= 0 && current < vendorOutline_->count()) {
        vendorOutline_->setCurrentRow(current);
    }
    fitSettingsListHeight(vendorOutline_);
}

void SettingVendorViewController::selectVendor(qsizetype index) {
    const VendorList vendors = vendorListItems();
    // With no vendors the upper bound below would be -1, under the lower bound of 0, which
    // std::clamp does not allow.
    if (vendors.isEmpty()) {
        return;
    }
    // An index past the end selects the last row: with four vendors, index 4 becomes 3.
    const int row = static_cast<int>(std::clamp<qsizetype>(index, 0, vendors.size() - 1));
    vendorOutline_->setCurrentRow(row);
    vendorOutline_->scrollToItem(vendorOutline_->item(row));
    // setCurrentRow emits nothing when the row is already current, as after reloadVendors has
    // restored it with signals blocked. This direct call covers that case; if the signal did fire,
    // showVendor sees the same vendor and returns.
    showVendor(vendors[row]);
}

// Replaces the form with one for the given vendor. Vendors are compared by pointer, so a repeated
// call for the same record keeps the form and whatever is being typed in it.
void SettingVendorViewController::showVendor(const std::shared_ptr<VendorModel>& vendor) {
    if (vendor == selectedVendor_ && currentController_) {
        return;
    }
    // This comes before selectedVendor_ changes, so a change reported during the commit still
    // updates the heading and row of the old vendor.
    if (QWidget* focused = QApplication::focusWidget();
        focused && currentController_ && currentController_->view()->isAncestorOf(focused)) {
        // Ends the editing of a field of the old form, which commits it.
        focused->clearFocus();
    }
    if (currentController_) {
        // removeChild hands back ownership, so the old form is destroyed at the end of this block.
        // The pointer is cleared first and the view is taken out of the container, so neither
        // refers to the old form afterwards.
        std::unique_ptr<ViewController> old = removeChild(currentController_);
        currentController_ = nullptr;
        old->view()->setParent(nullptr);
    }
    selectedVendor_ = vendor;
    detailHeading_->setText(vendor->name);
    // The keychain values are loaded before configure, so the form is filled from a complete
    // record.
    vendor->loadKeychainValues(LLMService::vendorKeychain());

    auto form = makeForm(*vendor);
    form->setLLMService(llmService_);
    form->setAlertPresenter(alertPresenter_);
    form->view();
    form->configure(vendor);
    // The delegate is set after configure, so filling in the fields does not come back as
    // vendorDidChange.
    form->setDelegate(this);
    // currentController_ does not own the form; addChild does. The pointer and the view have to be
    // taken before the move, which leaves form null.
    currentController_ = form.get();
    formContainerView_->layout()->addWidget(form->view());
    addChild(std::move(form));
}

void SettingVendorViewController::vendorDidChange() {
    if (!selectedVendor_) {
        return;
    }
    detailHeading_->setText(selectedVendor_->name);
    // The row is looked up by pointer. A vendor that is no longer listed gives -1, and only the
    // heading is updated.
    const qsizetype row = vendorListItems().indexOf(selectedVendor_);
    if (row < 0) {
        return;
    }
    if (auto* cell = qobject_cast<VendorCellView*>(
            vendorOutline_->itemWidget(vendorOutline_->item(static_cast<int>(row))))) {
        cell->configure(*selectedVendor_);
    }
}

QMenu* SettingVendorViewController::showAddMenu() {
    if (menu_) {
        // Deletion waits for the event loop, since the old menu may still be handling an action.
        // The add menu and the context menu share menu_, so opening one discards the other.
        menu_->deleteLater();
    }
    menu_ = new QMenu(addButton_);
    //: Settings > AI vendor, add menu
    connect(menu_->addAction(tr("Custom LLM (OpenAI-compatible)...")), &QAction::triggered, this,
            [this] { addCustomLLMVendor(); });
    //: Settings > AI vendor, add menu
    connect(menu_->addAction(tr("Custom Agent (ACP)...")), &QAction::triggered, this,
            [this] { addCustomAgentVendor(); });
    // popup returns at once, which lets the caller have the menu while it is open. It appears 5
    // pixels below the button.
    menu_->popup(addButton_->mapToGlobal(QPoint(0, addButton_->height() + 5)));
    return menu_;
}

void SettingVendorViewController::addCustomLLMVendor() {
    appendVendor(std::make_shared<VendorModel>(VendorModel::fromDictionary({
        {QStringLiteral("id"), newVendorUUID()},
        //: Settings > AI vendor, default custom LLM name
        {QStringLiteral("name"), tr("Custom LLM")},
        // A server on port 3006 of this machine.
        {QStringLiteral("host"), QStringLiteral("http://localhost:3006")},
        {QStringLiteral("subPath"), QStringLiteral("/v1")},
    })));
}

void SettingVendorViewController::addCustomAgentVendor() {
    appendVendor(std::make_shared<VendorModel>(VendorModel::fromDictionary({
        {QStringLiteral("id"), QStringLiteral("acp_") + newVendorUUID()},
        //: Settings > AI vendor, default custom agent name
        {QStringLiteral("name"), tr("Custom Agent")},
        {QStringLiteral("host"), QString()},
        {QStringLiteral("subPath"), QString()},
    })));
}

void SettingVendorViewController::appendVendor(const std::shared_ptr<VendorModel>& vendor) {
    Global::configuredVendors().append(vendor);
    Settings::saveAIVendors();
    reloadVendors();
    // With three built-in and two configured vendors, a new one makes six and is selected at index
    // 5.
    selectVendor(vendorListItems().size() - 1);
}

QMenu* SettingVendorViewController::contextMenuForRow(int row) {
    if (row < 0 || row >= vendorOutline_->count()) {
        return nullptr;
    }
    if (menu_) {
        menu_->deleteLater();
    }
    menu_ = new QMenu(vendorOutline_);
    //: Settings > AI vendor context menu
    connect(menu_->addAction(tr("Delete")), &QAction::triggered, this,
            [this, row] { deleteVendor(row); });
    return menu_;
}

// Deletes the vendor of a row, or of the current row when the number is negative. The local
// shared_ptr keeps the record alive after it leaves the global list, as its id and keychain values
// are still needed.
void SettingVendorViewController::deleteVendor(int row) {
    if (row < 0) {
        row = vendorOutline_->currentRow();
    }
    const VendorList vendors = vendorListItems();
    if (row < 0 || row >= vendors.size()) {
        return;
    }
    const std::shared_ptr<VendorModel> vendor = vendors[row];
    if (!vendor->editable) {
        //: Alert title
        alertPresenter_(tr("Error"),
                        //: Settings > AI vendor
                        tr("Default vendor cannot be deleted"));
        return;
    }
    // Commits a field still being edited while its vendor is in the list, so that the edit is not
    // reported after the removal.
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    // The id of the shown vendor is kept because row numbers shift. If row 1 is deleted while row
    // 4 is shown, the loop at the end finds that vendor at row 3 and its form stays.
    const std::optional<QString> remembered =
        selectedVendor_ ? std::optional(selectedVendor_->id) : std::nullopt;
    Global::configuredVendors().removeAll(vendor);
    // Its key and agent environment go with it; a refusal is said, the
    // vendor is gone all the same.
    if (const auto removed = vendor->deleteKeychainValues(LLMService::vendorKeychain()); !removed) {
        //: Alert title
        alertPresenter_(
            tr("Error"),
            //: Settings > AI vendor; %1 is the keyring's reason
            tr("The key of the deleted vendor could not be removed from the keyring: %1")
                .arg(removed.error()));
    }
    const auto defaults = UserDefaults::standard();
    const QString defaultKey(Settings::Key::defaultVendor);
    // A stored default must not name a vendor that is gone. When none is stored, the empty
    // optional compares unequal and nothing is removed.
    if (defaults->stringForKey(defaultKey) == vendor->id) {
        static_cast<void>(defaults->removeObject(defaultKey));
    }
    Settings::saveAIVendors();
    reloadVendors();
    const VendorList remaining = vendorListItems();
    for (qsizetype index = 0; remembered && index < remaining.size(); ++index) {
        if (remaining[index]->id == *remembered) {
            selectVendor(index);
            return;
        }
    }
    // Reached when the shown vendor was the one deleted. The vendor that moved up into its row is
    // selected, or the last one if the deleted row was at the end.
    selectVendor(row);
}

} // namespace quillmar
