/*
 * Shows one popup for the place of checked items and ties its rows to the placements array by
 * position. A choice goes through that array into Settings, and the stored value goes back through
 * it to a row.
 */
#include "settings/SettingMarkdownViewController.h"

#include "settings/SettingsBuilders.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace quillmar {

QString SettingMarkdownViewController::pageTitle() const {
    //: Settings window sidebar
    return tr("Markdown");
}

void SettingMarkdownViewController::buildContent(QVBoxLayout* content) {
    popup_ = new QComboBox;
    popup_->setObjectName(QStringLiteral("checked-items-placement"));
    popup_->setFixedWidth(160);
    connect(popup_, &QComboBox::activated, this,
            &SettingMarkdownViewController::checkedItemsPlacementDidChange);
    content->addWidget(makeSettingsSection(
        //: Settings > Markdown
        tr("Checklists"),
        {//: Settings > Markdown
         makeSettingsRow(tr("Checked items"),
                         //: Settings > Markdown
                         tr("Choose where completed checklist items appear."), popup_)}));
}

void SettingMarkdownViewController::setUpAppearance() {
    {
        const QSignalBlocker blocker(popup_);
        // Clearing first keeps a second call from adding the entries twice. The texts below must
        // stay in the order of placements, since only the position links them.
        popup_->clear();
        //: Settings > Markdown
        popup_->addItems({tr("Top"),
                          //: Settings > Markdown
                          tr("Bottom"),
                          //: Settings > Markdown
                          tr("Do Not Move")});
    }
    selectStoredPlacement();
    SettingsPageViewController::setUpAppearance();
}

void SettingMarkdownViewController::reloadPage() {
    if (isViewLoaded()) {
        selectStoredPlacement();
    }
}

void SettingMarkdownViewController::selectStoredPlacement() {
    // The distance from the start is the row: a stored Placement::bottom is at 1, which selects
    // "Bottom". A value not in the array falls back to row 0, "Top".
    const auto* found = std::ranges::find(placements, Settings::checklistCheckedPlacement());
    const QSignalBlocker blocker(popup_);
    popup_->setCurrentIndex(
        found == placements.end() ? 0 : static_cast<int>(std::distance(placements.begin(), found)));
}

void SettingMarkdownViewController::checkedItemsPlacementDidChange(int index) {
    // An index outside the array, such as -1, stores nothing and the popup returns to the stored
    // placement.
    if (index >= 0 && index < static_cast<int>(placements.size())) {
        Settings::setChecklistCheckedPlacement(placements[static_cast<std::size_t>(index)]);
    } else {
        selectStoredPlacement();
    }
}

} // namespace quillmar
