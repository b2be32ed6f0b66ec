/*
 * Keeps three groups of controls in step with ThemeService: a table of themes, two popups for the
 * automatic light and dark themes, and a table of colour cells for one colour group at a time.
 * Choosing a theme or a default closes the open colour editors, calls the service and leaves the
 * widgets to applyTheme. Rows carry no ids: row n of the theme table stands for entry n of
 * themes(), and row n of the colour table for key n of the checked group. restoringSelection_
 * marks selection changes made by the code, so that they do not reach the service as choices.
 */
#include "settings/SettingThemeViewController.h"

#include "settings/BuiltInThemeCellView.h"
#include "settings/SettingsBuilders.h"
#include "settings/SettingsCardView.h"
#include "settings/ThemeColorCellView.h"
#include "settings/ThemeColorGroups.h"
#include "theme/ThemeService.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace quillmar {

namespace {

// Row heights in pixels. The fixed height of the colour table in buildPanes is a multiple of the
// second one, so the two have to change together.
constexpr int themeRowHeight = 44;
constexpr int colorRowHeight = 38;

// Sets up what both tables share. They take no keyboard focus, and the viewport does not fill its
// own background, so what lies behind shows through. The table has no parent yet; adding it to a
// layout gives it one.
QListWidget* makeTable(const QString& accessibleName) {
    auto* table = new QListWidget;
    table->setAccessibleName(accessibleName);
    table->setFrameShape(QFrame::NoFrame);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setFocusPolicy(Qt::NoFocus);
    table->viewport()->setAutoFillBackground(false);
    return table;
}

} // namespace

SettingThemeViewController::SettingThemeViewController(QObject* parent)
    : SettingsMasterDetailPageViewController(parent)
    , groups_(themeColorGroups())
    , groupTitles_(themeColorGroupTitles()) {}

QString SettingThemeViewController::pageTitle() const {
    //: Settings window sidebar
    return tr("Theme & Colors");
}

void SettingThemeViewController::buildPanes(QVBoxLayout* list, QVBoxLayout* detail) {
    //: Settings > Theme
    list->addWidget(makeSettingsHeading(tr("Built-in Themes")));
    //: Settings > Theme
    themeTable_ = makeTable(tr("Built-in themes"));
    // currentRowChanged also fires when code moves the current row, which is why the slot tests
    // restoringSelection_ before it acts.
    connect(themeTable_, &QListWidget::currentRowChanged, this,
            &SettingThemeViewController::themeSelectionDidChange);
    // The list always keeps a theme selected (Ctrl+click would clear it).
    connect(themeTable_, &QListWidget::itemSelectionChanged, this, [this] {
        if (themeTable_->selectedItems().isEmpty() && themeTable_->currentItem()) {
            // setSelected emits itemSelectionChanged again from inside this handler. The nested
            // call finds a selected item and does nothing, so this ends after one round.
            restoringSelection_ = true;
            themeTable_->currentItem()->setSelected(true);
            restoringSelection_ = false;
        }
    });
    auto* themeCard = new SettingsCardView;
    auto* cardLayout = new QVBoxLayout(themeCard);
    cardLayout->setContentsMargins(8, 8, 8, 8);
    cardLayout->addWidget(themeTable_);
    list->addWidget(themeCard, 1);

    lightThemePopup_ = new QComboBox;
    darkThemePopup_ = new QComboBox;
    for (QComboBox* popup : {lightThemePopup_, darkThemePopup_}) {
        popup->setMinimumWidth(150);
        // activated comes from a choice by the user and not from setCurrentIndex, so refreshing a
        // popup does not set the default theme again. The popup is captured because both share one
        // handler.
        connect(popup, &QComboBox::activated, this, [this, popup] { changeDefaultTheme(popup); });
    }
    detail->addWidget(makeSettingsSection(
        //: Settings > Theme
        tr("Automatic Appearance"),
        {//: Settings > Theme
         makeSettingsRow(tr("Light"),
                         //: Settings > Theme
                         tr("Used when Auto follows the light desktop appearance."),
                         lightThemePopup_),
         //: Settings > Theme
         makeSettingsRow(tr("Dark"),
                         //: Settings > Theme
                         tr("Used when Auto follows the dark desktop appearance."),
                         darkThemePopup_)}));

    groupControl_ = new QButtonGroup(this);
    groupControl_->setExclusive(true);
    auto* segments = new QWidget;
    //: Settings > Theme
    segments->setAccessibleName(tr("Color category"));
    auto* segmentLayout = new QHBoxLayout(segments);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    for (qsizetype index = 0; index < groupTitles_.size(); ++index) {
        auto* segment = new QPushButton(groupTitles_[index]);
        segment->setCheckable(true);
        // The first segment starts checked so that currentGroupKeys has a group to return when
        // setUpAppearance first fills the colour table. Each button's id is its index, the number
        // later passed to themeColorKeys.
        segment->setChecked(index == 0);
        groupControl_->addButton(segment, static_cast<int>(index));
        segmentLayout->addWidget(segment, 1);
    }
    connect(groupControl_, &QButtonGroup::idClicked, this,
            &SettingThemeViewController::selectColorGroup);

    editingThemeLabel_ = makeSettingsCaption({});
    //: Settings > Theme
    colorTable_ = makeTable(tr("Theme colors"));
    colorTable_->setSelectionMode(QAbstractItemView::NoSelection);
    // Seven rows of colorRowHeight: 7 × 38 = 266. A group with more keys scrolls inside this
    // height.
    colorTable_->setFixedHeight(266);
    auto* inner = new QWidget;
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    innerLayout->setSpacing(14);
    innerLayout->addWidget(editingThemeLabel_);
    innerLayout->addWidget(segments);
    innerLayout->addWidget(colorTable_);

    //: Settings > Theme
    resetButton_ = makeFormButton(tr("Reset All Colors"));
    //: Settings > Theme
    resetButton_->setToolTip(tr("Restore all original colors for the theme being edited."));
    connect(resetButton_, &QPushButton::clicked, this, &SettingThemeViewController::resetColors);
    detail->addWidget(makeSettingsSection(
        //: Settings > Theme
        tr("Colors"),
        {inner,
         //: Settings > Theme
         makeSettingsRow(tr("Restore Theme Colors"),
                         //: Settings > Theme
                         tr("Remove all color changes for this theme."), resetButton_)}));
}

// Fills the popups and both tables before controlsReady_ is set, because applyTheme returns early
// without that flag. The base class runs last, so an applyTheme from there on finds rows to
// configure.
void SettingThemeViewController::setUpAppearance() {
    reloadDefaultThemePopups();
    reloadThemeTable();
    reloadColorTable();
    controlsReady_ = true;
    SettingsMasterDetailPageViewController::setUpAppearance();
}

void SettingThemeViewController::reloadPage() {
    if (isViewLoaded()) {
        applyTheme();
    }
}

void SettingThemeViewController::viewWillDisappear() {
    closeColorEditors();
    SettingsMasterDetailPageViewController::viewWillDisappear();
}

// Updates the existing rows and popups from the service without rebuilding them, so the tables
// keep their cells. It may be called before the page is built or filled; then only the base class
// part runs.
void SettingThemeViewController::applyTheme() {
    SettingsMasterDetailPageViewController::applyTheme();
    if (!isViewLoaded() || !controlsReady_) {
        return;
    }
    const ThemeService& service = ThemeService::shared();
    restoringSelection_ = true;
    const QList<InstalledTheme>& themes = service.themes();
    const QString selectedID = service.selectedTheme().id;
    // Stops at the shorter of the table and the theme list, so a row without a theme is left as it
    // is. The flag set above keeps setCurrentRow from selecting the theme in the service a second
    // time.
    for (int row = 0; row < themeTable_->count() && row < themes.size(); ++row) {
        if (auto* cell = qobject_cast<BuiltInThemeCellView*>(
                themeTable_->itemWidget(themeTable_->item(row)))) {
            cell->configure(themes[row]);
            cell->setEmphasized(themes[row].id == selectedID);
        }
        if (themes[row].id == selectedID) {
            themeTable_->setCurrentRow(row);
        }
    }
    restoringSelection_ = false;
    selectDefaultTheme(lightThemePopup_, QStringLiteral("light"));
    selectDefaultTheme(darkThemePopup_, QStringLiteral("dark"));
    refreshColorSection();
}

// Rebuilds the rows in the order of themes(), which applyTheme and themeSelectionDidChange rely on
// when they use a row number as an index. No row is made current here; applyTheme does that.
void SettingThemeViewController::reloadThemeTable() {
    restoringSelection_ = true;
    themeTable_->clear();
    for (const InstalledTheme& theme : ThemeService::shared().themes()) {
        auto* item = new QListWidgetItem(themeTable_);
        item->setSizeHint(QSize(0, themeRowHeight));
        auto* cell = new BuiltInThemeCellView;
        cell->configure(theme);
        themeTable_->setItemWidget(item, cell);
    }
    restoringSelection_ = false;
}

// Offers in each popup just the themes whose base matches it. The theme id goes in as item data,
// and both selectDefaultTheme and changeDefaultTheme work with that id, so two themes with the
// same name stay distinct.
void SettingThemeViewController::reloadDefaultThemePopups() {
    const auto fill = [](QComboBox* popup, const QString& base) {
        const QSignalBlocker blocker(popup);
        popup->clear();
        for (const InstalledTheme& theme : ThemeService::shared().themes()) {
            if (theme.base != QLatin1String("auto") && theme.base == base) {
                popup->addItem(theme.name, theme.id);
            }
        }
    };
    fill(lightThemePopup_, QStringLiteral("light"));
    fill(darkThemePopup_, QStringLiteral("dark"));
}

void SettingThemeViewController::selectDefaultTheme(QComboBox* popup, const QString& appearance) {
    const int index = popup->findData(ThemeService::shared().defaultTheme(appearance).id);
    // findData gives -1 when the default theme is not in this popup; the popup then keeps its
    // current entry.
    if (index >= 0) {
        const QSignalBlocker blocker(popup);
        popup->setCurrentIndex(index);
    }
}

void SettingThemeViewController::changeDefaultTheme(QComboBox* popup) {
    const QVariant id = popup->currentData();
    // An empty popup has no current entry and returns an invalid QVariant, which stops here.
    if (id.typeId() != QMetaType::QString) {
        return;
    }
    ThemeService& service = ThemeService::shared();
    for (const InstalledTheme& theme : service.themes()) {
        if (theme.id == id.toString()) {
            // Editors close before the service switches, while the theme they were opened for is
            // still in effect. themeSelectionDidChange and resetColors keep the same order.
            closeColorEditors();
            service.setDefaultTheme(theme);
            return;
        }
    }
}

// Applies the theme of a newly chosen row. Row -1, sent when there is no current row, is ignored
// like any other row outside the theme list.
void SettingThemeViewController::themeSelectionDidChange(int row) {
    if (restoringSelection_) {
        return;
    }
    ThemeService& service = ThemeService::shared();
    if (row < 0 || row >= service.themes().size()) {
        return;
    }
    closeColorEditors();
    service.selectTheme(service.themes()[row]);
}

QList<ThemeColorKey> SettingThemeViewController::currentGroupKeys() const {
    return themeColorKeys(groupControl_->checkedId());
}

ThemeColorCellView* SettingThemeViewController::colorCell(int row) const {
    QListWidgetItem* item = colorTable_->item(row);
    return item ? qobject_cast<ThemeColorCellView*>(colorTable_->itemWidget(item)) : nullptr;
}

// Rows without a colour cell are skipped, so this can also be called while the table is still
// empty, before setUpAppearance has filled it.
void SettingThemeViewController::closeColorEditors() {
    for (int row = 0; row < colorTable_->count(); ++row) {
        if (ThemeColorCellView* cell = colorCell(row)) {
            cell->closeEditors();
        }
    }
}

void SettingThemeViewController::selectColorGroup(int index) {
    // A click has already checked the segment, but a direct call has not. setChecked does not emit
    // idClicked, so this does not call itself again. An index without a button leaves the checked
    // group as it was, and that group's rows are rebuilt.
    if (QAbstractButton* segment = groupControl_->button(index)) {
        segment->setChecked(true);
    }
    closeColorEditors();
    reloadColorTable();
    colorTable_->scrollToTop();
}

void SettingThemeViewController::reloadColorTable() {
    // Removing the rows deletes their cells, which closes their editors.
    colorTable_->clear();
    for (const ThemeColorKey key : currentGroupKeys()) {
        auto* item = new QListWidgetItem(colorTable_);
        item->setSizeHint(QSize(0, colorRowHeight));
        // Leaves out the selectable flag, so clicks on a row do not select it.
        item->setFlags(Qt::ItemIsEnabled);
        auto* cell = new ThemeColorCellView;
        cell->configure(key);
        colorTable_->setItemWidget(item, cell);
    }
}

void SettingThemeViewController::resetColors() {
    closeColorEditors();
    ThemeService::shared().resetColorOverrides();
}

void SettingThemeViewController::refreshColorSection() {
    const ThemeService& service = ThemeService::shared();
    //: Settings > Theme; %1 is the theme name
    editingThemeLabel_->setText(tr("Editing %1. Color changes are saved for this theme.")
                                    .arg(service.effectiveTheme().name));
    // The table was last built from the same checked group, so keys and rows line up. Configuring
    // the cells again, instead of calling reloadColorTable, avoids deleting a cell whose editor is
    // open.
    const QList<ThemeColorKey> keys = currentGroupKeys();
    for (int row = 0; row < keys.size(); ++row) {
        if (ThemeColorCellView* cell = colorCell(row)) {
            cell->configure(keys[row]);
        }
    }
    // Looks at the keys of all groups, not just the visible one, because resetColors is not
    // limited to a group. An override in a hidden group is enough to enable the button.
    resetButton_->setEnabled(std::ranges::any_of(
        allThemeColorKeys(), [&](ThemeColorKey key) { return service.hasColorOverride(key); }));
}

} // namespace quillmar
