/*
 * Gives the settings tests a shared, repeatable starting state. A global environment points the
 * standard preferences at a temporary file and starts the theme service once per program; the
 * fixture then resets themes, sources and preference keys before and after each test. Between the
 * two resets it records the names of posted notifications. QtWarnings separately hooks Qt's
 * message handler for as long as it lives.
 */
#include "SettingsTestEnvironment.h"

#include "platform/core/UserDefaults.h"
#include "storage/Notifications.h"
#include "storage/SectionModel.h"
#include "storage/SourceService.h"
#include "support/TestSupport.h"
#include "theme/ThemeService.h"

#include <memory>

namespace quillmar::test {

namespace {

// One user-defaults file in a temporary folder for the whole program: the
// shared theme service keeps the defaults it was made with.
class Environment : public testing::Environment {
public:
    void SetUp() override {
        qputenv("QUILLMAR_COLOR_SCHEME", "light");
        // Must come before the first use of the theme service, which would otherwise keep other
        // defaults.
        UserDefaults::setStandard(
            std::make_shared<UserDefaults>(folder_.filePath(QStringLiteral("defaults.json"))));
        ThemeService::shared().start();
    }

private:
    TemporaryFolder folder_;
};

// Registered while static objects are initialised, so it is in place before the tests run.
// GoogleTest takes ownership and deletes it.
[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new Environment);

void resetState() {
    ThemeService& themes = ThemeService::shared();
    for (const InstalledTheme& theme : themes.themes()) {
        if (theme.base != QLatin1String("auto")) {
            // resetColorOverrides() takes no theme, so each one is selected before its overrides
            // are reset.
            themes.selectTheme(theme);
            themes.resetColorOverrides();
        }
    }
    SettingsTest::selectTheme(QStringLiteral("builtin:light"));
    auto& sources = SourceService::shared();
    for (const auto& section : sources.defaultSections()) {
        section->setEmoji(std::nullopt);
    }
    sources.sections().clear();
    const auto defaults = UserDefaults::standard();
    // Removed last, so that values written under these keys by the steps above go as well.
    for (const char* key :
         {"source_sections", "source_section_order", "source_section_emoji", "crash_report",
          "hide_hub", "interface_font_family", "interface_base_font_size",
          "markdown_checklist_checked_placement", "NSWindow Frame QuillmarSettings",
          "Quillmar.Theme.DefaultLightID", "Quillmar.Theme.DefaultDarkID"}) {
        static_cast<void>(defaults->removeObject(key));
    }
}

} // namespace

SettingsTest::SettingsTest() {
    // Runs before the observer is added, so notifications from the reset are not counted.
    resetState();
    for (const QLatin1StringView name :
         {notifications::settingsChanged, notifications::sourceListUpdated,
          notifications::systemThemeUpdated}) {
        NotificationCenter::defaultCenter().addObserver(
            &observer_, name, [this](const Notification& note) { posted_.append(note.name); });
    }
}

SettingsTest::~SettingsTest() {
    // Removed first, as the callback uses this object and the reset may post again.
    NotificationCenter::defaultCenter().removeObserver(&observer_);
    resetState();
}

// An id that matches no installed theme leaves the selection unchanged.
void SettingsTest::selectTheme(const QString& id) {
    ThemeService& service = ThemeService::shared();
    for (const InstalledTheme& theme : service.themes()) {
        if (theme.id == id) {
            service.selectTheme(theme);
        }
    }
}

QtWarnings::QtWarnings()
    : previous_(qInstallMessageHandler(&record)) {
    current_ = this;
}

QtWarnings::~QtWarnings() {
    qInstallMessageHandler(previous_);
    current_ = nullptr;
}

// Qt takes a plain function pointer, so this static function reaches the object through current_.
// That holds one object, so only one may live at a time.
void QtWarnings::record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg) {
        current_->messages.append(text);
    }
    current_->previous_(type, context, text);
}

} // namespace quillmar::test
