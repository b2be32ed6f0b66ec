/*
 * Exercises the vendor settings page: the list of vendors, the form shown for the selected one,
 * and adding, renaming and deleting custom vendors. Each test builds its page with the fixture's
 * LLM service and alert recorder, acts through the list, menus or form, then compares the page
 * with Global's vendor list, the stored settings and the keychain. The eight built-in vendors fill
 * rows 0 to 7, so custom vendors begin at row 8, and many expected rows follow from that.
 */
#include "VendorTestSupport.h"
#include "platform/core/UserDefaults.h"
#include "settings/ACPAgentConfigView.h"
#include "settings/CodexCLIConfigView.h"
#include "settings/GitHubCopilotConfigView.h"
#include "settings/OpenAICompatibleConfigView.h"
#include "settings/SettingVendorViewController.h"
#include "settings/VendorCellView.h"
#include "storage/AIVendorSettings.h"
#include "storage/Global.h"
#include "storage/KeychainStore.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>

namespace quillmar {
namespace {

class VendorPageTests : public test::VendorTest {
protected:
    // The service and the alert presenter are set before view() builds the page, so loading
    // already uses them. The presenter captures the fixture, so a page must not outlive its test.
    // Its alerts go into the same list that the service's alerts use.
    std::unique_ptr<SettingVendorViewController> makePage() {
        auto page = std::make_unique<SettingVendorViewController>();
        page->setLLMService(service);
        page->setAlertPresenter([this](const QString& message, const QString& text) {
            alerts.append(message + ": " + text);
        });
        page->view();
        return page;
    }

    // Gives null when the row does not exist or holds another kind of widget, because QListWidget
    // and qobject_cast both pass null through.
    static VendorCellView* cell(const SettingVendorViewController& page, int row) {
        QListWidget* list = page.vendorOutline();
        return qobject_cast<VendorCellView*>(list->itemWidget(list->item(row)));
    }
};

TEST_F(VendorPageTests, ListsBuiltInVendorsAndSelectsTheDefaultVendor) {
    const auto page = makePage();
    EXPECT_EQ(page->vendorOutline()->count(), 8);
    EXPECT_EQ(page->listHeight(), 188);
    EXPECT_EQ(page->selectedVendor()->id, "open_ai");
    EXPECT_EQ(page->vendorOutline()->currentRow(), 0);
    EXPECT_TRUE(qobject_cast<OpenAICompatibleConfigView*>(page->currentController()));
    EXPECT_FALSE(cell(*page, 0)->showsAgentIcon());

    // The first page was built with no default stored and fell back to the first row. A second
    // page is needed because the default is picked up when a page is built.
    static_cast<void>(UserDefaults::standard()->setObject("default_vendor", "deepseek_ai"));
    const auto other = makePage();
    EXPECT_EQ(other->selectedVendor()->id, "deepseek_ai");
    EXPECT_EQ(other->vendorOutline()->currentRow(), 4);
    EXPECT_EQ(other->detailHeading()->text(), "DeepSeek");
}

TEST_F(VendorPageTests, ShowsTheFormOfEachVendorKind) {
    const auto page = makePage();
    const struct {
        const char* id;
        // Lambdas without captures convert to plain function pointers, which lets the table name a
        // different form class per row.
        bool (*isExpectedForm)(VendorConfigForm*);
    } cases[] = {
        {"codex_cli", [](VendorConfigForm* f) { return !!qobject_cast<CodexCLIConfigView*>(f); }},
        {"github_copilot_ai",
         [](VendorConfigForm* f) { return !!qobject_cast<GitHubCopilotConfigView*>(f); }},
        {"ollama",
         [](VendorConfigForm* f) { return !!qobject_cast<OpenAICompatibleConfigView*>(f); }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.id);
        const auto vendors = SettingVendorViewController::vendorListItems();
        // The position in vendorListItems() serves as the row number, so that list and the outline
        // must keep the same order.
        const auto found = std::find_if(vendors.begin(), vendors.end(),
                                        [&](const auto& v) { return v->id == row.id; });
        page->vendorOutline()->setCurrentRow(static_cast<int>(found - vendors.begin()));
        EXPECT_EQ(page->selectedVendor()->id, row.id);
        EXPECT_TRUE(row.isExpectedForm(page->currentController()));
        // A single child shows that the previous form was removed when the new one was put in, not
        // stacked under it.
        EXPECT_EQ(page->childControllers().size(), 1u);
    }
    // Selecting the row already shown keeps its form.
    VendorConfigForm* shown = page->currentController();
    page->selectVendor(page->vendorOutline()->currentRow());
    EXPECT_EQ(page->currentController(), shown);
}

TEST_F(VendorPageTests, AddsCustomVendorsWithTheirDefaults) {
    const auto page = makePage();
    page->addCustomLLMVendor();
    page->addCustomLLMVendor();
    page->addCustomAgentVendor();

    const VendorList& configured = Global::configuredVendors();
    ASSERT_EQ(configured.size(), 3);
    // IDs must be lower-case UUIDs without braces, and the anchors reject anything around them.
    // Agent IDs put "acp_" in front, so mid(4) strips those four characters before the same check.
    const QRegularExpression uuid("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    for (int index : {0, 1}) {
        EXPECT_TRUE(uuid.match(configured[index]->id).hasMatch())
            << configured[index]->id.toStdString();
        EXPECT_EQ(configured[index]->name, "Custom LLM");
        EXPECT_EQ(configured[index]->host, "http://localhost:3006");
        EXPECT_EQ(configured[index]->subPath, "/v1");
        EXPECT_TRUE(configured[index]->editable);
    }
    EXPECT_NE(configured[0]->id, configured[1]->id);
    EXPECT_TRUE(configured[2]->id.startsWith("acp_"));
    EXPECT_TRUE(uuid.match(configured[2]->id.mid(4)).hasMatch());
    EXPECT_EQ(configured[2]->name, "Custom Agent");
    EXPECT_TRUE(configured[2]->host.isEmpty());
    EXPECT_TRUE(configured[2]->subPath.isEmpty());

    EXPECT_EQ(storedVendorIDs(),
              (QStringList{configured[0]->id, configured[1]->id, configured[2]->id}));
    // Eight built-in rows and three new ones make 11, and the vendor added last is selected at row
    // 10.
    EXPECT_EQ(page->vendorOutline()->count(), 11);
    EXPECT_EQ(page->vendorOutline()->currentRow(), 10);
    EXPECT_EQ(page->selectedVendor(), configured[2]);
    EXPECT_TRUE(qobject_cast<ACPAgentConfigView*>(page->currentController()));
    EXPECT_TRUE(cell(*page, 10)->showsAgentIcon());
    EXPECT_FALSE(cell(*page, 9)->showsAgentIcon());

    // The call returns while the menu is open instead of waiting for a choice, so the test can
    // inspect the actions and trigger one itself.
    QMenu* menu = page->showAddMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Custom LLM (OpenAI-compatible)...");
    menu->actions()[0]->trigger();
    EXPECT_EQ(Global::configuredVendors().size(), 4);
    EXPECT_TRUE(qobject_cast<OpenAICompatibleConfigView*>(page->currentController()));
}

TEST_F(VendorPageTests, DeletingCustomVendorsKeepsOrMovesTheSelection) {
    const auto page = makePage();
    page->addCustomLLMVendor();
    page->addCustomLLMVendor();
    page->addCustomLLMVendor();
    // This is a copy of the list, so the vendors can still be compared after the page removes them
    // from the global one. They start in rows 8, 9 and 10.
    const VendorList added = Global::configuredVendors();
    static_cast<void>(UserDefaults::standard()->setObject("default_vendor", added[0]->id));
    added[1]->storeAPIKey("sk-custom", LLMService::vendorKeychain());
    added[1]->storeAgentEnvironment("A=1", LLMService::vendorKeychain());

    // The selected vendor (row 9) goes: the one that moves into its row shows.
    page->selectVendor(9);
    page->deleteVendor();
    EXPECT_EQ(page->selectedVendor(), added[2]);
    // Its secrets went with it.
    KeychainStore& keychain = LLMService::vendorKeychain();
    EXPECT_FALSE(keychain.get("quillmar_" + added[1]->id + "_secret"));
    EXPECT_FALSE(keychain.get("quillmar_" + added[1]->id + "_agent_env"));
    EXPECT_EQ(page->vendorOutline()->currentRow(), 9);
    // The default is added[0], which is still there, so deleting another vendor must leave the
    // setting alone.
    EXPECT_TRUE(UserDefaults::standard()->stringForKey("default_vendor"));

    // Another vendor goes through its context menu: the selection stays.
    QMenu* menu = page->contextMenuForRow(8);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Delete");
    menu->actions()[0]->trigger();
    EXPECT_EQ(page->selectedVendor(), added[2]);
    // Removing row 8 moves the selected vendor up from row 9. The selection follows the vendor,
    // not the row number.
    EXPECT_EQ(page->vendorOutline()->currentRow(), 8);
    // It was the default vendor.
    EXPECT_FALSE(UserDefaults::standard()->stringForKey("default_vendor"));

    // The last one goes: the new last row shows.
    page->deleteVendor();
    // With the custom vendors gone the list ends at row 7, so the selection falls back to a
    // built-in vendor.
    EXPECT_EQ(page->selectedVendor()->id, "ollama");
    EXPECT_TRUE(Global::configuredVendors().isEmpty());
    EXPECT_TRUE(storedVendorIDs().isEmpty());
    EXPECT_EQ(page->contextMenuForRow(-1), nullptr);
}

TEST_F(VendorPageTests, BuiltInVendorsCannotBeDeleted) {
    const auto page = makePage();
    // The menu offers Delete on built-in rows as well, and the refusal comes when it is triggered.
    // Row 2 is not the selected row, so the last check also shows that the selection did not move.
    page->contextMenuForRow(2)->actions()[0]->trigger();
    EXPECT_EQ(alerts, QStringList{"Error: Default vendor cannot be deleted"});
    EXPECT_EQ(page->vendorOutline()->count(), 8);
    EXPECT_EQ(page->selectedVendor()->id, "open_ai");
}

TEST_F(VendorPageTests, RenamingInTheFormUpdatesRowAndHeading) {
    const auto page = makePage();
    page->addCustomLLMVendor();
    auto* form = qobject_cast<OpenAICompatibleConfigView*>(page->currentController());
    ASSERT_TRUE(form);
    form->vendorNameTextField()->setText("Local Llama");
    // Setting the text from code does not finish an edit, so the name is committed explicitly. The
    // commit has to reach the heading, the list row and the stored settings.
    form->commitName();
    EXPECT_EQ(page->detailHeading()->text(), "Local Llama");
    EXPECT_EQ(page->vendorOutline()->currentRow(), 8);
    EXPECT_EQ(cell(*page, 8)->textField()->text(), "Local Llama");
    // Built-in vendors are not part of the stored list, so the one custom vendor is at its front.
    EXPECT_EQ(Settings::aiVendors().front()->name, "Local Llama");
}

} // namespace
} // namespace quillmar
