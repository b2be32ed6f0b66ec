/*
 * Keeps the crash-report choice in the user defaults and shows it as a switch, next to a button
 * that opens the privacy policy. The stored flag means the opposite of the switch, and the two
 * PrivacySettings functions are where it is turned round, so the page itself works with the plain
 * meaning.
 */
#include "settings/SettingPrivacyViewController.h"

#include "platform/core/UserDefaults.h"
#include "settings/SettingsBuilders.h"
#include "storage/Logger.h"
#include "theme/UrlOpener.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmar {

bool PrivacySettings::shareCrashReports() {
    // An absent value counts as false and is then inverted, so sharing is on until it is switched
    // off. A stored true gives false here.
    return !UserDefaults::standard()->boolForKey(crashReportKey).value_or(false);
}

void PrivacySettings::setShareCrashReports(bool share) {
    // Switching sharing off stores true. A failed write is only logged; the switch shows the
    // stored value again at the next reload.
    if (const auto written = UserDefaults::standard()->setObject(crashReportKey, !share);
        !written) {
        Logger::error(written.error().description, __func__, __LINE__);
    }
}

QString SettingPrivacyViewController::pageTitle() const {
    //: Settings window sidebar
    return tr("Privacy");
}

void SettingPrivacyViewController::buildContent(QVBoxLayout* content) {
    shareCrashreportSwitch_ = new QCheckBox;
    shareCrashreportSwitch_->setObjectName(QStringLiteral("share-crash-reports"));
    // clicked comes from the user alone, so setChecked in the methods below does not write the
    // value back.
    connect(shareCrashreportSwitch_, &QCheckBox::clicked, this,
            [](bool on) { PrivacySettings::setShareCrashReports(on); });
    //: Settings > Privacy
    privacyPolicyButton_ = makeFormButton(tr("Privacy Policy…"));
    privacyPolicyButton_->setObjectName(QStringLiteral("privacy-policy"));
    connect(privacyPolicyButton_, &QPushButton::clicked, this,
            [] { openURLString(PrivacySettings::privacyPolicyURL); });
    content->addWidget(makeSettingsSection(
        //: Settings > Privacy
        tr("Diagnostics"),
        {//: Settings > Privacy
         makeSettingsRow(tr("Share crash reports"),
                         //: Settings > Privacy
                         tr("Help improve Quillmar stability and performance by sending "
                            "anonymous reports when the app quits unexpectedly."),
                         shareCrashreportSwitch_)}));
    content->addWidget(makeSettingsSection(
        //: Settings > Privacy
        tr("Privacy"),
        {//: Settings > Privacy
         makeSettingsRow(tr("Your data"),
                         //: Settings > Privacy
                         tr("Learn how Corvantis handles your information."),
                         privacyPolicyButton_)}));
}

void SettingPrivacyViewController::setUpAppearance() {
    SettingsPageViewController::setUpAppearance();
    shareCrashreportSwitch_->setChecked(PrivacySettings::shareCrashReports());
}

void SettingPrivacyViewController::reloadPage() {
    // The switch is null until the view is loaded.
    if (isViewLoaded()) {
        shareCrashreportSwitch_->setChecked(PrivacySettings::shareCrashReports());
    }
}

} // namespace quillmar
