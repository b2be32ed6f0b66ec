/*
 * Builds the left pane and switches it between the notes outline and the Hub's list. loadView
 * makes the outline and the search field; setUpAppearance adds the Add button, the search controls
 * and the Hub's view, and then sets the outline up. From then on selectSection shows one section
 * and hides the other, layoutSidebar places both whichever is shown, and applyTheme recolours the
 * pane. A change of the setting that hides the Hub arrives as a notification and ends in
 * selectSection too.
 */
#include "sidebar/outline/LeftSidebarViewController.h"

#include "platform/core/NotificationCenter.h"
#include "sidebar/views/SidebarSearchControlsView.h"
#include "sidebar/views/SidebarSearchScrollView.h"
#include "sidebar/views/SidebarSearchView.h"
#include "storage/Notifications.h"
#include "storage/Settings.h"
#include "storage/SettingsWindowOpener.h"
#include "theme/NoFocusRingTextField.h"
#include "theme/TemplateImage.h"
#include "theme/ThemeService.h"

#include <QLabel>
#include <QToolButton>

namespace quillmar {

namespace {

constexpr int sideInset = 16;
constexpr int bottomInset = 12;
constexpr int controlHeight = 36;
// The reserve comes to 36 + 8 + 2 * 16 = 76, so a pane 260 wide has a field of 184.
constexpr int controlGap = 8;
// The search field leaves room for the Add button and the three gaps.
constexpr int searchWidthReserve = controlHeight + controlGap + 2 * sideInset;
constexpr int hubBottomInset = 41;
constexpr QSizeF addSymbolSize{15, 15};
constexpr QSizeF searchSymbolSize{16, 16};

QIcon tintedSymbol(const QString& path, QSizeF size, const QColor& tint) {
    const TemplateImage image = TemplateImage::fromSvg(path, size);
    // The tint is baked into the pixmap, so icons have to be made anew when the theme changes. An
    // image that did not load gives an empty icon.
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image.tinted(tint)));
}

} // namespace

LeftSidebarViewController::LeftSidebarViewController(QObject* parent,
                                                     SpaceOutline::SectionsProvider sections)
    : ViewController(parent)
    , sections_(std::move(sections)) {
    // A plain controller holds the Hub's place, so hubNavigation_ can be used without a null test
    // before the real one is set. The raw pointer is taken first because addChild receives the
    // ownership.
    auto hub = std::make_unique<ViewController>();
    hubNavigation_ = hub.get();
    addChild(std::move(hub));
}

LeftSidebarViewController::~LeftSidebarViewController() = default;

SpaceOutline* LeftSidebarViewController::fileOutline() {
    // Loading the view runs loadView, which sets the pointer returned below; the same holds for
    // the search view, the field and the scroll view.
    view();
    return fileOutline_;
}

SidebarSearchView* LeftSidebarViewController::searchView() {
    view();
    return searchView_;
}

QLineEdit* LeftSidebarViewController::searchField() {
    view();
    return searchField_;
}

SidebarSearchControlsView* LeftSidebarViewController::searchControls() {
    view();
    return searchControls_;
}

QToolButton* LeftSidebarViewController::addButton() {
    view();
    return addButton_;
}

SidebarSearchScrollView* LeftSidebarViewController::outlineScrollView() {
    view();
    return outlineScrollView_;
}

// The pane: the outline at the bottom of the stack, the search field above
// it. The Add button and the Hub list are added by the set-up.
QWidget* LeftSidebarViewController::loadView() {
    auto* pane = new QWidget;
    fileOutline_ = new SpaceOutline(pane, sections_);
    outlineScrollView_ = new SidebarSearchScrollView(fileOutline_);
    fileOutline_->setObscuredBottomHeight(SidebarSearchScrollView::scrollerBottomInset);

    searchView_ = new SidebarSearchView(pane);
    searchIcon_ = new QLabel(searchView_->content());
    searchField_ = new NoFocusRingTextField(searchView_->content());
    //: Sidebar search field placeholder
    searchField_->setPlaceholderText(tr("Search"));
    fileOutline_->setSearchField(searchField_);
    fileOutline_->onAddSource = [this] { addNoteSource(); };
    return pane;
}

void LeftSidebarViewController::setUpAppearance() {
    setUpAddButton();
    setUpSearchControls();
    // Collected after the Add button exists and before the Hub's view joins the pane. In another
    // order the button would stay visible over the Hub, or selectSection would treat the Hub's
    // view as part of the notes. Direct children are enough, since hiding a widget hides what is
    // inside it.
    notesSubviews_.clear();
    for (QWidget* child : view()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        notesSubviews_.append(child);
    }
    QWidget* hubView = hubNavigation_->view();
    hubView->setParent(view());
    hubView->hide();
    NotificationCenter::defaultCenter().addObserver(
        this, QString(notifications::settingsChanged),
        [this](const Notification& notification) { settingsDidChange(notification); });
    ViewController::setUpAppearance();
    if (Settings::hideHub()) {
        selectSection(false);
    }
    fileOutline_->setUp();
}

// A round button in a capsule of its own, with the search field's backdrop.
void LeftSidebarViewController::setUpAddButton() {
    //: Toolbar
    const QString label = tr("Add");
    addButtonCapsule_ = new SidebarSearchView(view());
    addButton_ = new QToolButton(addButtonCapsule_->content());
    addButton_->setAutoRaise(true);
    addButton_->setToolTip(label);
    addButton_->setAccessibleName(label);
    // A press opens the menu at once; the style sheet below removes the arrow Qt draws on a button
    // with a menu.
    addButton_->setPopupMode(QToolButton::InstantPopup);
    addButton_->setIconSize(addSymbolSize.toSize());
    addButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
}

void LeftSidebarViewController::setUpSearchControls() {
    searchControls_ = new SidebarSearchControlsView;
    searchControls_->hide();
    searchView_->setAccessoryView(searchControls_);
    fileOutline_->setSearchControlsView(searchControls_);
}

void LeftSidebarViewController::setHubNavigationViewController(
    std::unique_ptr<ViewController> controller) {
    // The new controller is in place before the old one is removed, so hubNavigation_ does not
    // point to a removed child. The controller must not be null, as its view is used unchecked. If
    // the pane is not loaded yet, setUpAppearance fetches the Hub's view later.
    ViewController* old = hubNavigation_;
    const bool wasLoaded = isViewLoaded();
    hubNavigation_ = controller.get();
    addChild(std::move(controller));
    if (wasLoaded) {
        QWidget* hubView = hubNavigation_->view();
        hubView->setParent(view());
        // A newly parented widget starts out hidden, so the replacement has to take over the
        // visibility of the current section.
        hubView->setVisible(isHubSelected_);
        layoutSidebar();
    }
    removeChild(old);
}

void LeftSidebarViewController::applyTheme() {
    ViewController::applyTheme();
    if (!isViewLoaded()) {
        return;
    }
    const QColor sidebar = ThemeService::shared().color(ThemeColorKey::sidebarBackground);
    QPalette palette = view()->palette();
    palette.setColor(QPalette::Window, sidebar);
    view()->setPalette(palette);
    const QColor text = ThemeService::shared().color(ThemeColorKey::textColor);
    const QColor secondary = ThemeService::shared().color(ThemeColorKey::secondaryTextColor);
    // The button is made in setUpAppearance, not in loadView, so a theme applied between the two
    // finds none.
    if (addButton_) {
        addButton_->setIcon(
            tintedSymbol(QStringLiteral(":/icons/sidebar/plus.svg"), addSymbolSize, text));
    }
    if (searchIcon_) {
        searchIcon_->setPixmap(
            tintedSymbol(QStringLiteral(":/icons/magnifyingglass.svg"), searchSymbolSize, secondary)
                .pixmap(searchSymbolSize.toSize()));
    }
    if (outlineScrollView_) {
        outlineScrollView_->updateFadeMask();
    }
    layoutSidebar();
}

void LeftSidebarViewController::viewDidLayout() {
    layoutSidebar();
}

void LeftSidebarViewController::layoutSidebar() {
    if (!isViewLoaded() || !fileOutline_) {
        return;
    }
    QWidget* pane = view();
    const int width = pane->width();
    const int height = pane->height();
    const bool rtl = pane->layoutDirection() == Qt::RightToLeft;
    const int topInset = std::max(pane->contentsMargins().top(), 0);
    // Leaves one more unit free below the top inset. With a height of 700 and an inset of 50,
    // usable is 649 and the outline starts at 51. A pane of height 0 gives -1, hence the clamping
    // below.
    const int usable = std::max(height - topInset, 0) - 1;

    const int searchWidth = std::max(width - searchWidthReserve, 0);
    // For a width of 260, left to right, the field spans 16 to 200 and the button 208 to 244;
    // right to left, the button spans 16 to 52 and the field 60 to 244.
    const int searchX = rtl ? sideInset + controlHeight + controlGap : sideInset;
    const int controlsY = height - bottomInset - controlHeight;
    searchView_->setGeometry(searchX, controlsY, searchWidth, controlHeight);
    const int addX = rtl ? sideInset : searchX + searchWidth + controlGap;
    addButtonCapsule_->setGeometry(addX, controlsY, controlHeight, controlHeight);

    fileOutline_->setGeometry(0, height - std::max(usable, 0), width, std::max(usable, 0));
    // The outline reaches down to the pane's bottom edge, so the two controls must be stacked
    // above it to stay visible and clickable.
    searchView_->raise();
    addButtonCapsule_->raise();
    if (outlineScrollView_) {
        outlineScrollView_->updateFadeMask();
    }
    // Ends 41 above the bottom yet starts level with the outline: 649 - 41 = 608 high, at 700 - 41
    // - 608 = 51.
    const int hubHeight = std::max(usable - hubBottomInset, 0);
    hubNavigation_->view()->setGeometry(0, height - hubBottomInset - hubHeight, width, hubHeight);
}

void LeftSidebarViewController::selectSection(bool isHub) {
    // A request made before the view is loaded is dropped, not remembered.
    if (!isViewLoaded()) {
        return;
    }
    const bool hub = isHub && !Settings::hideHub();
    // Stored before the callback runs, so isHubSelected already gives the new section there.
    // Visibility is set again on each call, but onSectionChanged is called only on a real change.
    const bool wasHub = std::exchange(isHubSelected_, hub);
    for (const QPointer<QWidget>& notesView : notesSubviews_) {
        // The pointer is null once its widget has been deleted.
        if (notesView) {
            notesView->setHidden(hub);
        }
    }
    hubNavigation_->view()->setVisible(hub);
    if (hub != wasHub && onSectionChanged) {
        onSectionChanged(hub);
    }
}

// Hiding the Hub while it shows goes back to the notes; showing the Hub
// again switches nothing by itself.
void LeftSidebarViewController::settingsDidChange(const Notification& notification) {
    // The key tells which setting changed, not its value, so the value is read as well.
    if (notification.userInfo.value(QString(notifications::settingKey)).toString() ==
            Settings::ChangedSetting::hideHub &&
        Settings::hideHub()) {
        selectSection(false);
    }
}

void LeftSidebarViewController::focusSearch() {
    if (!isViewLoaded()) {
        return;
    }
    if (isHubSelected_) {
        // The focus goes to the Hub's view as a whole, since its inner widgets are not known here.
        hubNavigation_->view()->setFocus(Qt::OtherFocusReason);
    } else if (searchField_) {
        searchField_->setFocus(Qt::OtherFocusReason);
    }
}

void LeftSidebarViewController::addNoteSource() {
    // Without an installed opener the request does nothing.
    if (const auto opener = InstalledService<SettingsWindowOpener>::get()) {
        opener->showSettings(SettingsWindowOpener::Page::Sources, {});
    }
}

} // namespace quillmar
