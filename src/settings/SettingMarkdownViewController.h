#pragma once

#include "settings/Preferenceable.h"
#include "settings/SettingsPageViewController.h"
#include "storage/Settings.h"

#include <array>

class QComboBox;

namespace quillmar {

// Settings > Markdown: where checked checklist items go when a checklist is
// sorted. The choice is stored at once; the editor reads it when it sorts.
class SettingMarkdownViewController : public SettingsPageViewController, public Preferenceable {
    Q_OBJECT
public:
    using Placement = Settings::ChecklistCheckedPlacement;
    // Menu order: the item at an index stands for the placement there.
    static constexpr std::array placements{Placement::top, Placement::bottom, Placement::doNotMove};

    using SettingsPageViewController::SettingsPageViewController;

    QString pageTitle() const override;
    QIcon pageIcon() const override { return settingsPageIcon(tab()); }
    Preferencer::Tab tab() const override { return Preferencer::Tab::markdown; }
    void reloadPage() override;
    void setUpAppearance() override;

    QComboBox* checkedItemsPlacementPopupButton() const { return popup_; }

protected:
    void buildContent(QVBoxLayout* content) override;

private:
    void selectStoredPlacement();
    void checkedItemsPlacementDidChange(int index);

    QComboBox* popup_ = nullptr;
};

} // namespace quillmar
