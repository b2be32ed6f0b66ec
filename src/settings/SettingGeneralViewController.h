/*
 * Declares the General page, whose controls exist only after buildContent has run and whose values
 * come from Settings rather than from fields of its own. The accessors hand out the controls
 * without giving up control of them, and return null before that point.
 */
#pragma once

#include "settings/InterfaceFontMenu.h"
#include "settings/Preferenceable.h"
#include "settings/SettingsPageViewController.h"

#include <QStringList>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace quillmar {

class SettingsStepper;

// Settings > General: the interface font family and size, and whether the
// sidebar shows the Hub. Each control writes its setting at once; the
// setters announce the change with "SettingsChanged".
class SettingGeneralViewController : public SettingsPageViewController, public Preferenceable {
    Q_OBJECT
public:
    explicit SettingGeneralViewController(QObject* parent = nullptr);

    QString pageTitle() const override;
    QIcon pageIcon() const override { return settingsPageIcon(tab()); }
    Preferencer::Tab tab() const override { return Preferencer::Tab::general; }
    void reloadPage() override;
    void setUpAppearance() override;

    QComboBox* fontFamilyPopupButton() const { return fontFamilyPopupButton_; }
    QLineEdit* fontSizeField() const { return fontSizeField_; }
    SettingsStepper* fontSizeStepper() const { return fontSizeStepper_; }
    QCheckBox* showHubSwitch() const { return showHubSwitch_; }

protected:
    // Creates and connects the controls without giving them their stored values; setUpAppearance
    // does that.
    void buildContent(QVBoxLayout* content) override;

private:
    // Must run before selectCurrentFontOption, which reads fontMenu_.
    void buildFontMenu();
    void selectCurrentFontOption();
    void showStoredFontSize();
    void fontFamilyDidChange(int index);
    // Takes the size from both the text field and the stepper.
    void fontSizeDidChange(double size);

    QComboBox* fontFamilyPopupButton_ = nullptr;
    QLineEdit* fontSizeField_ = nullptr;
    SettingsStepper* fontSizeStepper_ = nullptr;
    QCheckBox* showHubSwitch_ = nullptr;
    // Filled by the constructor and kept for later rebuilds of the menu.
    QStringList featuredFontFamilies_;
    QStringList remainingFontFamilies_;
    // Empty until buildFontMenu makes it, and replaced on each further call.
    std::optional<InterfaceFontMenu> fontMenu_;
};

} // namespace quillmar
