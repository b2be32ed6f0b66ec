/*
 * Creates the settings window on demand, brings it forward and selects pages in it. Every route to
 * showing it goes through preferencesWindowController, which builds the controller once and keeps
 * it. The opener at the end lets code that knows only SettingsWindowOpener reach the shared
 * instance.
 */
#include "settings/Preferencer.h"

#include "settings/PreferencesWindowController.h"
#include "settings/SettingGeneralViewController.h"
#include "settings/SettingMarkdownViewController.h"
#include "settings/SettingPrivacyViewController.h"
#include "settings/SettingSourceViewController.h"
#include "settings/SettingThemeViewController.h"
#include "settings/SettingVendorViewController.h"
#include "storage/SettingsWindowOpener.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace quillmar {

Preferencer::Preferencer(std::chrono::milliseconds pageDelay, QObject* parent)
    : QObject(parent)
    , pageDelay_(pageDelay) {}

Preferencer::~Preferencer() = default;

Preferencer& Preferencer::shared() {
    // Never destroyed: the window lives until the process ends.
    static Preferencer* const preferencer = new Preferencer;
    return *preferencer;
}

PreferencesWindowController& Preferencer::preferencesWindowController() {
    if (!windowController_) {
        // Pages are added in the order of Tab, whose values are sidebar positions; keep the two in
        // step.
        std::vector<std::unique_ptr<ViewController>> pages;
        pages.push_back(std::make_unique<SettingGeneralViewController>());
        pages.push_back(std::make_unique<SettingThemeViewController>());
        pages.push_back(std::make_unique<SettingMarkdownViewController>());
        pages.push_back(std::make_unique<SettingVendorViewController>());
        pages.push_back(std::make_unique<SettingSourceViewController>());
        pages.push_back(std::make_unique<SettingPrivacyViewController>());
        windowController_ = std::make_unique<PreferencesWindowController>(std::move(pages));
    }
    return *windowController_;
}

void Preferencer::showWindow() {
    QWidget* window = preferencesWindowController().window();
    // show alone does not bring forward a window that is already visible, hence raise and
    // activateWindow.
    window->show();
    window->raise();
    window->activateWindow();
}

void Preferencer::showSettings(Tab page, std::function<void()> completion) {
    showWindow();
    // With this as context, the call and its completion are dropped if the Preferencer is
    // destroyed first. The timer fires from the event loop even for a delay of 0, so completion
    // never runs inside showSettings.
    QTimer::singleShot(pageDelay_, this, [this, page, completion = std::move(completion)] {
        preferencesWindowController().selectPage(page);
        if (completion) {
            completion();
        }
    });
}

void Preferencer::closeWindow() {
    // Checks the pointer directly, so closing does not build a window that was never opened.
    if (windowController_) {
        windowController_->closeWindow();
    }
}

namespace {

class PreferencerSettingsOpener : public SettingsWindowOpener {
public:
    void showSettings(Page page, std::function<void()> completion) override {
        // The cast goes by number alone, so Page must give each page the value it has in Tab, such
        // as 3 for vendor.
        Preferencer::shared().showSettings(static_cast<Preferencer::Tab>(page),
                                           std::move(completion));
    }
};

} // namespace

void installSettingsWindowOpener() {
    InstalledService<SettingsWindowOpener>::install(std::make_shared<PreferencerSettingsOpener>());
}

} // namespace quillmar
