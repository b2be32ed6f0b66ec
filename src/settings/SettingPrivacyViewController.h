#pragma once

#include "platform/core/ApplicationIdentity.h"
#include "settings/Preferenceable.h"
#include "settings/SettingsPageViewController.h"

#include <QLatin1StringView>

class QCheckBox;
class QPushButton;

namespace quillmar {

// Whether crash reports may be sent, kept inverted in the user default
// "crash_report" (true: never send; absent: send). Read at start-up, so a
// change counts from the next launch.
namespace PrivacySettings {
inline constexpr QLatin1StringView crashReportKey{"crash_report"};
inline const QString privacyPolicyURL =
    ApplicationIdentity::webSite + QLatin1StringView("/privacy");
bool shareCrashReports();
void setShareCrashReports(bool share);
} // namespace PrivacySettings

// Settings > Privacy: the crash-report switch and the privacy policy link.
class SettingPrivacyViewController : public SettingsPageViewController, public Preferenceable {
    Q_OBJECT
public:
    using SettingsPageViewController::SettingsPageViewController;

    QString pageTitle() const override;
    QIcon pageIcon() const override { return settingsPageIcon(tab()); }
    Preferencer::Tab tab() const override { return Preferencer::Tab::privacy; }
    void reloadPage() override;
    void setUpAppearance() override;

    QCheckBox* shareCrashreportSwitch() const { return shareCrashreportSwitch_; }
    QPushButton* privacyPolicyButton() const { return privacyPolicyButton_; }

protected:
    void buildContent(QVBoxLayout* content) override;

private:
    QCheckBox* shareCrashreportSwitch_ = nullptr;
    QPushButton* privacyPolicyButton_ = nullptr;
};

} // namespace quillmar
