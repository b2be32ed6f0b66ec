// The AI vendor settings in the running application: what a person sets up
// in the settings window is what the next launch finds.
#include "ApplicationFixture.h"
#include "LoopbackHttpServer.h"
#include "app/MainMenu.h"
#include "assistant/ChatModel.h"
#include "chat/ChatViewController.h"
#include "documents/MainViewController.h"
#include "settings/OpenAICompatibleConfigView.h"
#include "settings/Preferencer.h"
#include "settings/PreferencesWindowController.h"
#include "settings/SettingVendorViewController.h"
#include "settings/VendorModelMenu.h"
#include "sidebar/outline/SpaceOutline.h"
#include "sidebar/outline/SpaceOutlineModel.h"
#include "storage/AIVendorSettings.h"
#include "storage/FileModel.h"
#include "storage/Global.h"
#include "storage/VendorModel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>
#include <nlohmann/json.hpp>

namespace quillmar::test {
namespace {

// Vendors live in a list that belongs to the process, so a test that adds or reloads them would
// pass them on to the next one. The fixture copies the list when it is built and puts the copy
// back in TearDown.
class VendorSettingsWindowTest : public ApplicationFixture {
protected:
    void TearDown() override {
        // The settings window is shared by the whole process too, and left open it would still be
        // there for the next test.
        Preferencer::shared().closeWindow();
        Global::configuredVendors() = configuredBefore_;
        ApplicationFixture::TearDown();
    }

    // Opens the settings window from the menu and clicks the page's row.
    SettingVendorViewController* openVendorPage() {
        app().mainMenu().openSettings->trigger();
        PreferencesWindowController& settings = Preferencer::shared().preferencesWindowController();
        if (!waitUntil([&] { return settings.window()->isVisible(); }))
            return nullptr;
        // The tab's enum value serves both as the sidebar row to click and as the index of the
        // page to fetch.
        const int row = static_cast<int>(Preferencer::Tab::vendor);
        QListWidget* sidebar = settings.sidebar();
        // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to
        // the list widget around it.
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {},
                          sidebar->visualItemRect(sidebar->item(row)).center());
        auto* page = dynamic_cast<SettingVendorViewController*>(settings.page(row));
        // The cast gives null when the page is of another type; testing that first keeps the wait
        // from calling view() on it.
        if (!page || !waitUntil([&] { return page->view()->isVisible(); }))
            return nullptr;
        return page;
    }

    // The shown popup menu's item titled title, clicked as a person does.
    static bool clickPopupItem(const QString& title) {
        QMenu* menu = nullptr;
        QAction* item = nullptr;
        // Each round looks up the active popup afresh and clears item, so no action of a menu that
        // has since closed is kept. A menu without the title, or no popup at all, just means
        // another round: "model-b" is found once a menu that lists it is up.
        const bool shown = waitUntil([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            item = nullptr;
            for (QAction* action : menu ? menu->actions() : QList<QAction*>()) {
                if (action->text() == title)
                    item = action;
            }
            return item != nullptr;
        });
        if (!shown)
            return false;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        return true;
    }

    // Replaces a field's text by typing, ending with Return.
    static void typeInto(QLineEdit* field, const QString& text) {
        QTest::mouseClick(field, Qt::LeftButton);
        // Ctrl+A selects the old text so that the first typed key replaces it. With an empty text
        // nothing is typed and the old text stays.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
        // Return makes the line edit report that editing has finished, with the focus still in the
        // field.
        QTest::keyClick(field, Qt::Key_Return);
    }

    // Initialised with the fixture object, before SetUp and the test body run, so it holds none of
    // the vendors the test adds.
    const VendorList configuredBefore_ = Global::configuredVendors();
};

TEST_F(VendorSettingsWindowTest, ADefaultModelChosenForACustomVendorIsThereAfterARestart) {
    // Whatever the request, the answer is the same list of two models, so the menu's "model-b" can
    // only come from this server.
    LoopbackHttpServer server([](const auto& exchange) {
        exchange->respond(200, "application/json",
                          R"({"object":"list","data":[{"id":"model-a","object":"model"},)"
                          R"({"id":"model-b","object":"model"}]})");
    });
    // The chat is on disk before the first launch; its row in the outline is what the test clicks
    // after the restart.
    const QUrl url = writeFile("Documents/Quillmar/New.llm",
                               QByteArray::fromStdString(ChatModel::make()->record().dump()));
    launch();
    SettingVendorViewController* page = openVendorPage();
    ASSERT_NE(page, nullptr);

    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    ASSERT_TRUE(clickPopupItem("Custom LLM (OpenAI-compatible)..."));
    auto* form = qobject_cast<OpenAICompatibleConfigView*>(page->currentController());
    ASSERT_NE(form, nullptr);
    // The id is copied out of the form now, because the stored vendor is looked up by it after the
    // window has closed and the application has been relaunched.
    const QString id = form->vendorModel()->id;
    typeInto(form->vendorHostTextField(), QString::fromLatin1(server.baseUrl()));
    QCheckBox* defaultVendor = form->defaultVendorSwitch();
    QStyleOptionButton box;
    box.initFrom(defaultVendor);
    // A check box reacts only within its style's click rectangle, which can be smaller than the
    // widget, so the widget's own centre might miss it.
    const QRect clickable =
        defaultVendor->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &box, defaultVendor);
    QTest::mouseClick(defaultVendor, Qt::LeftButton, {}, clickable.center());
    ASSERT_TRUE(defaultVendor->isChecked());

    // The first menu waits for the vendor's list, then opens again with it.
    QTest::mouseClick(form->vendorDefaultModelButton(), Qt::LeftButton);
    ASSERT_TRUE(clickPopupItem("model-b"));
    ASSERT_TRUE(waitUntil([&] { return form->vendorDefaultModelButton()->text() == "model-b"; }));
    Preferencer::shared().closeWindow();

    // The next launch is a new process: it reads the vendors it finds stored.
    relaunch();
    // The test itself stays in one process, where the list in memory already has the new vendor.
    // Replacing it with what Settings returns makes the checks below depend on what was stored.
    Global::configuredVendors() = Settings::aiVendors();
    const auto stored = std::ranges::find_if(Global::configuredVendors(),
                                             [&](const auto& vendor) { return vendor->id == id; });
    // Ends the test when no vendor has the id, before the end iterator would be dereferenced.
    ASSERT_NE(stored, Global::configuredVendors().end());
    EXPECT_EQ((*stored)->defaultModel, "model-b");

    // A new chat takes the default vendor with its model.
    SpaceOutline& outline = app().spaceOutline();
    QModelIndex row;
    ASSERT_TRUE(waitUntil([&] {
        // The row stays invalid, and the wait goes on, until an index has a file with the chat's
        // URL; indexes without a file are passed over.
        for (const QModelIndex& index : outline.outlineModel()->allIndexes()) {
            if (const auto file = outline.outlineModel()->file(index); file && file->url() == url)
                row = index;
        }
        return row.isValid();
    }));
    // visualRect is relative to the viewport, so a row scrolled out of view has to be brought in
    // before it can be clicked.
    outline.scrollTo(row);
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, outline.visualRect(row).center());
    ChatViewController* chat = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        chat = dynamic_cast<ChatViewController*>(app().mainViewController().shownChild());
        return chat != nullptr;
    }));
    EXPECT_EQ(chat->aiVendorButton()->text(), "Custom LLM");
    EXPECT_EQ(chat->aiModelButton()->text(), "model-b");
}

} // namespace
} // namespace quillmar::test
