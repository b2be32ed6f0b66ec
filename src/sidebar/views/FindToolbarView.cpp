/*
 * Builds the find bar's widgets once and then switches between two states: a lone search button,
 * or the row with menu, field, counter, options and close button. Both states exist from the
 * start, so expanding only changes what is hidden and the field keeps its text. Icons carry their
 * colour in their pixels and are therefore drawn again whenever the theme is applied. No button is
 * connected to an action here.
 */
#include "sidebar/views/FindToolbarView.h"

#include "sidebar/views/FindField.h"
#include "sidebar/views/FindIcons.h"
#include "sidebar/views/SidebarSearchControlsView.h"
#include "storage/Settings.h"
#include "theme/DynamicThemeColor.h"
#include "theme/InterfaceFonts.h"

#include <QApplication>
#include <QHBoxLayout>

namespace quillmar {
namespace {

QToolButton* plainImageButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    // Without focus, a click on the button leaves the keyboard in the field being edited.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return button;
}

// The field area starts 80 points wide until the controller sizes it.
constexpr int InitialFieldAreaWidth = 80;

} // namespace

FindToolbarView::FindToolbarView(QWidget* parent)
    : ThemeView(parent)
    , searchButton_(plainImageButton(this))
    , menuButton_(nullptr)
    //: Find field placeholder
    , field_(new FindField(tr("Find")))
    , optionsView_(new SidebarSearchControlsView)
    , countLabel_(new QLabel)
    , closeButton_(nullptr)
    , row_(new QWidget(this))
    , fieldArea_(new QWidget(row_)) {
    // These two are children of row_, which comes later in the initializer list, so they are
    // created only once it exists.
    menuButton_ = plainImageButton(row_);
    closeButton_ = plainImageButton(row_);

    //: Toolbar
    searchButton_->setToolTip(tr("Find"));
    searchButton_->setAccessibleName(tr("Find"));
    searchButton_->setFixedWidth(36);
    //: Find field button
    closeButton_->setToolTip(tr("Close"));
    closeButton_->setAccessibleName(tr("Close"));
    closeButton_->setFixedSize(20, 20);
    //: Find field button: shows a menu
    menuButton_->setToolTip(tr("Find Options"));
    menuButton_->setAccessibleName(tr("Find Options"));
    menuButton_->setFixedHeight(20);
    tintButtons();

    countLabel_->setFont(interfaceFont(Settings::interfaceFontOption(), 11, QFont::Normal));
    countLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    countLabel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The minimum keeps the field usable beside a long counter. In an area of 80 with a counter 30
    // wide and the gap of 6, the field gets 44.
    field_->setMinimumWidth(20);
    field_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    optionsView_->setShowsClearButton(false);
    optionsView_->clearButton()->hide();
    // Read after the clear button is switched off and hidden, because the size is fixed from here
    // on.
    optionsView_->setFixedSize(optionsView_->sizeHint());

    // The field and the counter share the field area; the counter keeps its
    // text's width and the field yields.
    auto* areaLayout = new QHBoxLayout(fieldArea_);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->setSpacing(6);
    // The field and the counter were created without a parent; adding them to this layout makes
    // fieldArea_ their parent, which then owns them. The options view passes to row_ in the same
    // way.
    areaLayout->addWidget(field_, 1);
    areaLayout->addWidget(countLabel_, 0);
    fieldArea_->setFixedWidth(InitialFieldAreaWidth);

    auto* rowLayout = new QHBoxLayout(row_);
    rowLayout->setContentsMargins(10, 0, 8, 0);
    rowLayout->setSpacing(4);
    rowLayout->addWidget(menuButton_, 0, Qt::AlignVCenter);
    rowLayout->addWidget(fieldArea_, 0, Qt::AlignVCenter);
    rowLayout->addWidget(optionsView_, 0, Qt::AlignVCenter);
    rowLayout->addWidget(closeButton_, 0, Qt::AlignVCenter);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(searchButton_, 0, Qt::AlignVCenter);
    layout->addWidget(row_, 0, Qt::AlignVCenter);
    // Applied directly, since setExpanded() returns early when the state does not change and would
    // leave both parts showing.
    updateExpandedState();
}

void FindToolbarView::setExpanded(bool expanded) {
    if (expanded == isExpanded_)
        return;
    isExpanded_ = expanded;
    updateExpandedState();
}

void FindToolbarView::updateExpandedState() {
    // The two parts take opposite values from one flag, so exactly one of them is unhidden.
    searchButton_->setHidden(isExpanded_);
    row_->setHidden(!isExpanded_);
}

int FindToolbarView::fieldAreaWidth() const {
    // A fixed width sets minimum and maximum alike, so the minimum is the width last set, even
    // before the layout has run and width() is up to date.
    return fieldArea_->minimumWidth();
}

void FindToolbarView::setFieldAreaWidth(int width) {
    fieldArea_->setFixedWidth(width);
}

void FindToolbarView::applyTheme() {
    ThemeView::applyTheme();
    tintButtons();
}

void FindToolbarView::tintButtons() {
    const QColor tint = resolvedColor(DynamicThemeColor::themeSecondaryText);
    const double systemSize = QApplication::font().pointSizeF();
    // The magnifier follows the application font: at 10 points it is drawn 13 wide.
    searchButton_->setIcon(
        find_icons::tinted(QStringLiteral("magnifyingglass"), systemSize + 3, tint));
    closeButton_->setIcon(find_icons::tinted(QStringLiteral("xmark"), 11, tint));
    menuButton_->setIcon(find_icons::menuButtonImage(tint));
    // Equals the size menuButtonImage() draws, 20 by 12; otherwise the style's default icon size
    // would apply.
    menuButton_->setIconSize(QSize(20, 12));
}

} // namespace quillmar
