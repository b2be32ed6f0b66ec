#pragma once

#include "settings/Preferenceable.h"
#include "settings/SettingsPageViewController.h"
#include "theme/ThemeColorKey.h"

#include <QList>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace quillmar {

class ThemeColorCellView;

// Settings > Theme & Colors: the installed themes (choosing one applies it),
// the light and dark themes "Auto" follows, and the colour editor for the
// effective theme. Every change goes to the shared ThemeService; the page
// refreshes itself from the "SystemThemeUpdated" that follows.
class SettingThemeViewController : public SettingsMasterDetailPageViewController,
                                   public Preferenceable {
    Q_OBJECT
public:
    explicit SettingThemeViewController(QObject* parent = nullptr);

    QString pageTitle() const override;
    QIcon pageIcon() const override { return settingsPageIcon(tab()); }
    Preferencer::Tab tab() const override { return Preferencer::Tab::theme; }
    void reloadPage() override;
    void setUpAppearance() override;
    void applyTheme() override;

    // The keys of the selected colour group, in row order.
    QList<ThemeColorKey> currentGroupKeys() const;
    void closeColorEditors();
    void selectColorGroup(int index);
    void resetColors();

    QListWidget* themeTable() const { return themeTable_; }
    QListWidget* colorTable() const { return colorTable_; }
    QComboBox* lightThemePopup() const { return lightThemePopup_; }
    QComboBox* darkThemePopup() const { return darkThemePopup_; }
    QButtonGroup* groupControl() const { return groupControl_; }
    QPushButton* resetButton() const { return resetButton_; }
    QLabel* editingThemeLabel() const { return editingThemeLabel_; }
    // The colour row at index; none outside the current group.
    ThemeColorCellView* colorCell(int row) const;

protected:
    void buildPanes(QVBoxLayout* list, QVBoxLayout* detail) override;
    void viewWillDisappear() override;

private:
    void reloadThemeTable();
    void reloadColorTable();
    void reloadDefaultThemePopups();
    void selectDefaultTheme(QComboBox* popup, const QString& appearance);
    void changeDefaultTheme(QComboBox* popup);
    void themeSelectionDidChange(int row);
    void refreshColorSection();

    QListWidget* themeTable_ = nullptr;
    QListWidget* colorTable_ = nullptr;
    QComboBox* lightThemePopup_ = nullptr;
    QComboBox* darkThemePopup_ = nullptr;
    QButtonGroup* groupControl_ = nullptr;
    QPushButton* resetButton_ = nullptr;
    QLabel* editingThemeLabel_ = nullptr;
    const QStringList groups_;
    const QStringList groupTitles_;
    bool restoringSelection_ = false;
    bool controlsReady_ = false;
};

} // namespace quillmar
