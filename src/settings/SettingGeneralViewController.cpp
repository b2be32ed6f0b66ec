/*
 * Builds the controls for the interface font and the Hub switch, writes a user's choice to
 * Settings and reads the stored values back into the controls. buildContent only creates and
 * connects them; setUpAppearance then fills the font menu and shows the values, and reloadPage
 * shows them again later. The menu must be built before an option is selected, because fontMenu_
 * is empty until then.
 */
#include "settings/SettingGeneralViewController.h"

#include "settings/SettingsBuilders.h"
#include "settings/SettingsStepper.h"
#include "theme/InterfaceFonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quillmar {

// The two family lists are fetched once here and reused each time the menu is rebuilt.
SettingGeneralViewController::SettingGeneralViewController(QObject* parent)
    : SettingsPageViewController(parent)
    , featuredFontFamilies_(featuredFontFamilies())
    , remainingFontFamilies_(otherFontFamilies()) {}

QString SettingGeneralViewController::pageTitle() const {
    //: Settings window sidebar
    return tr("General");
}

void SettingGeneralViewController::buildContent(QVBoxLayout* content) {
    fontFamilyPopupButton_ = new QComboBox;
    fontFamilyPopupButton_->setObjectName(QStringLiteral("interface-font-family"));
    fontFamilyPopupButton_->setFixedWidth(220);
    // activated is emitted for a choice by the user, not for setCurrentIndex, so showing the
    // stored option does not write it again.
    connect(fontFamilyPopupButton_, &QComboBox::activated, this,
            &SettingGeneralViewController::fontFamilyDidChange);

    fontSizeField_ = new QLineEdit;
    fontSizeField_->setObjectName(QStringLiteral("interface-font-size"));
    //: Settings > General
    fontSizeField_->setAccessibleName(tr("Interface font size"));
    fontSizeField_->setAlignment(Qt::AlignRight);
    fontSizeField_->setFixedWidth(48);
    // Fires on Return and when the field loses the focus, not on each key, so a half-typed number
    // is not stored.
    connect(fontSizeField_, &QLineEdit::editingFinished, this,
            [this] { fontSizeDidChange(fontSizeFromText(fontSizeField_->text())); });

    fontSizeStepper_ = new SettingsStepper;
    //: Settings > General
    fontSizeStepper_->setAccessibleName(tr("Interface font size"));
    // The stepper and the field share fontSizeDidChange, which brings both to the same value.
    connect(fontSizeStepper_, &SettingsStepper::activated, this,
            [this] { fontSizeDidChange(fontSizeStepper_->value()); });

    auto* sizeControl = new QWidget;
    auto* sizeLayout = new QHBoxLayout(sizeControl);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    sizeLayout->setSpacing(6);
    sizeLayout->addWidget(fontSizeField_, 0, Qt::AlignVCenter);
    sizeLayout->addWidget(fontSizeStepper_, 0, Qt::AlignVCenter);

    showHubSwitch_ = new QCheckBox;
    showHubSwitch_->setObjectName(QStringLiteral("show-hub"));
    // The setting is kept the other way round: switching on stores hideHub as false. clicked is
    // not emitted by setChecked, so refreshing the page writes nothing.
    connect(showHubSwitch_, &QCheckBox::clicked, this, [](bool on) { Settings::setHideHub(!on); });

    content->addWidget(makeSettingsSection(
        //: Settings > General
        tr("Interface"),
        {//: Settings > General
         makeSettingsRow(tr("Font family"), {}, fontFamilyPopupButton_),
         //: Settings > General
         makeSettingsRow(tr("Font size"),
                         //: Settings > General
                         tr("Adjust the size of text throughout Quillmar."), sizeControl)}));
    content->addWidget(makeSettingsSection(
        //: Settings > General
        tr("Sidebar"),
        {//: Settings > General
         makeSettingsRow(tr("Show Hub section"), {}, showHubSwitch_)}));
}

void SettingGeneralViewController::setUpAppearance() {
    buildFontMenu();
    selectCurrentFontOption();
    showStoredFontSize();
    showHubSwitch_->setChecked(!Settings::hideHub());
    SettingsPageViewController::setUpAppearance();
}

void SettingGeneralViewController::reloadPage() {
    // Before the view is loaded the control pointers are null and fontMenu_ is empty, so there is
    // nothing to update.
    if (!isViewLoaded()) {
        return;
    }
    selectCurrentFontOption();
    showStoredFontSize();
    showHubSwitch_->setChecked(!Settings::hideHub());
}

// Fills the popup from scratch, so it can run again without doubling the entries. Signals are
// blocked while the entries come and go.
void SettingGeneralViewController::buildFontMenu() {
    const QSignalBlocker blocker(fontFamilyPopupButton_);
    fontFamilyPopupButton_->clear();
    fontMenu_.emplace(featuredFontFamilies_, remainingFontFamilies_);
    const double systemSize = QFont().pointSizeF();
    for (const auto& entry : fontMenu_->entries()) {
        // Taken before the entry is added, so it is the position the entry will get.
        const int index = fontFamilyPopupButton_->count();
        // An empty entry becomes a separator, which takes up a position in the popup too. Popup
        // indexes thus match menu entries: for family, separator, family, the second family is at
        // 2 in both.
        if (!entry) {
            fontFamilyPopupButton_->insertSeparator(index);
            continue;
        }
        fontFamilyPopupButton_->addItem(interfaceFontOptionTitle(*entry));
        // Each choice is shown in its own face.
        fontFamilyPopupButton_->setItemData(index, interfaceFont(*entry, systemSize, QFont::Normal),
                                            Qt::FontRole);
    }
    // Set here because setUpAppearance calls showStoredFontSize after this, and the value should
    // meet a range already in place.
    fontSizeStepper_->setRange(Settings::minimumInterfaceFontSize,
                               Settings::maximumInterfaceFontSize, 1);
}

// Dereferences fontMenu_, so buildFontMenu must have run before.
void SettingGeneralViewController::selectCurrentFontOption() {
    const QSignalBlocker blocker(fontFamilyPopupButton_);
    fontFamilyPopupButton_->setCurrentIndex(
        static_cast<int>(fontMenu_->indexOf(Settings::interfaceFontOption())));
}

void SettingGeneralViewController::showStoredFontSize() {
    const double size = Settings::interfaceBaseFontSize();
    // Drops needless decimals: 13.0 shows as "13" and 13.5 as "13.5".
    fontSizeField_->setText(QString::number(size));
    fontSizeStepper_->setValue(size);
}

void SettingGeneralViewController::fontFamilyDidChange(int index) {
    if (const auto option = fontMenu_->optionAt(index)) {
        Settings::setInterfaceFontOption(*option);
    } else {
        // The index stands for no option, so the popup goes back to the stored one.
        selectCurrentFontOption();
    }
}

void SettingGeneralViewController::fontSizeDidChange(double size) {
    Settings::setInterfaceBaseFontSize(size);
    // Reads the size back from Settings, so both controls show the value now stored and not merely
    // the one entered.
    showStoredFontSize();
}

} // namespace quillmar
