/*
 * Shows the search options as a row of toggles with a clear button after them, and reports clicks
 * to the owner through callbacks. The flags in options_ are the source of truth: setOptions() and
 * toggle() change them, and refreshButtons() copies them to the buttons. Positions are computed by
 * hand in layOut(), which runs again on a resize, a change of layout direction or a change of the
 * clear button's space.
 */
#include "sidebar/views/SidebarSearchControlsView.h"

#include "sidebar/views/FindIcons.h"
#include "sidebar/views/SidebarSearchOptionButton.h"
#include "sidebar/views/SidebarSearchView.h"
#include "theme/DynamicThemeColor.h"

#include <QCoreApplication>
#include <QEvent>

namespace quillmar {
namespace {

// Toggles are 22 × 20 points, 2 apart; the clear button is 18 × 20, 4 after them.
constexpr int ButtonWidth = 22;
constexpr int ButtonHeight = 20;
constexpr int ButtonGap = 2;
constexpr int ClearWidth = 18;

struct OptionLook {
    const char* title;
    bool underlined;
    const char* label;
};

// The labels are only marked for translation here; the constructor translates them, and its
// context string must be the same as the one in these macros.
OptionLook lookOf(SidebarSearchControlsView::Option option) {
    switch (option) {
    case SidebarSearchControlsView::Option::matchCase:
        return {"Aa", false, QT_TRANSLATE_NOOP("SidebarSearchControlsView", "Match Case")};
    case SidebarSearchControlsView::Option::matchWholeWord:
        return {"ab", true, QT_TRANSLATE_NOOP("SidebarSearchControlsView", "Match Whole Word")};
    case SidebarSearchControlsView::Option::useRegularExpression:
        return {".*", false,
                QT_TRANSLATE_NOOP("SidebarSearchControlsView", "Use Regular Expression")};
    }
    return {};
}

// Returns a reference into the caller's options, so writing through it changes them; it must not
// outlive that object.
bool& flagOf(NoteSearchOptions& options, SidebarSearchControlsView::Option option) {
    switch (option) {
    case SidebarSearchControlsView::Option::matchCase:
        return options.matchCase;
    case SidebarSearchControlsView::Option::matchWholeWord:
        return options.matchWholeWord;
    case SidebarSearchControlsView::Option::useRegularExpression:
        break;
    }
    return options.useRegularExpression;
}

// Three buttons take 22 × 3 + 2 × 2 = 70 points. The lower bound keeps the width at 0, not -2, for
// no buttons.
int buttonsWidth(int count) {
    return ButtonWidth * count + ButtonGap * std::max(count - 1, 0);
}

} // namespace

SidebarSearchControlsView::SidebarSearchControlsView(QWidget* parent)
    : ThemeView(parent)
    , clearButton_(new QToolButton(this)) {
    for (const Option option : AllOptions) {
        const OptionLook look = lookOf(option);
        auto* button = new SidebarSearchOptionButton(this);
        button->setToggleTitle(QString::fromLatin1(look.title));
        button->setUnderlined(look.underlined);
        //: Sidebar search option
        const QString label = QCoreApplication::translate("SidebarSearchControlsView", look.label);
        button->setToolTip(label);
        button->setAccessibleName(label);
        connect(button, &QAbstractButton::clicked, this, [this, button] { toggle(button); });
        // The order of insertion is the order in which layOut() places the toggles.
        buttons_.emplace_back(option, button);
    }
    // The title and underline setters above only store their values; this pass puts them on screen
    // through updateAppearance().
    refreshButtons();

    //: Sidebar search field button
    const QString clearLabel = tr("Clear Search");
    clearButton_->setIcon(find_icons::tinted(QStringLiteral("xmark.circle.fill"), 12,
                                             resolvedColor(DynamicThemeColor::themeTertiaryText)));
    clearButton_->setAutoRaise(true);
    // Without focus on click, the keyboard focus stays where it was, for instance in the search
    // field.
    clearButton_->setFocusPolicy(Qt::NoFocus);
    clearButton_->setToolTip(clearLabel);
    clearButton_->setAccessibleName(clearLabel);
    connect(clearButton_, &QToolButton::clicked, this, [this] {
        if (onClear)
            onClear();
    });
    layOut();
}

// Does not call onChange, so an owner can set options from its own state without hearing them
// back.
void SidebarSearchControlsView::setOptions(NoteSearchOptions options) {
    options_ = options;
    refreshButtons();
}

void SidebarSearchControlsView::setShowsClearButton(bool shows) {
    showsClearButton_ = shows;
    // Tells a surrounding layout that sizeHint() has changed; the toggles are then placed again
    // because, right to left, they start after the clear button's space.
    updateGeometry();
    layOut();
}

void SidebarSearchControlsView::toggle(SidebarSearchOptionButton* sender) {
    const auto found = std::find_if(buttons_.begin(), buttons_.end(),
                                    [sender](const auto& entry) { return entry.second == sender; });
    // A button that is not one of ours changes nothing and reports nothing.
    if (found == buttons_.end())
        return;
    bool& flag = flagOf(options_, found->first);
    flag = !flag;
    // State and buttons are updated before the callback, so an owner that reads options() inside
    // it sees the new values.
    refreshButtons();
    if (onChange)
        onChange(options_);
}

void SidebarSearchControlsView::refreshButtons() {
    for (auto& [option, button] : buttons_) {
        button->setOn(flagOf(options_, option));
        // The on state is the button's own flag, not Qt's checked state, so it is given to
        // assistive tools as text.
        button->setAccessibleDescription(button->isOn() ? QStringLiteral("1")
                                                        : QStringLiteral("0"));
        button->updateAppearance();
    }
}

void SidebarSearchControlsView::setShown(bool shown) {
    // isHidden() is this widget's own setting, unlike isVisible(), which is also false while a
    // parent is not shown.
    if (isHidden() == !shown)
        return;
    setHidden(!shown);
    // The capsule may be several levels up. The nearest one is laid out again, and without one
    // only the visibility changes.
    for (QWidget* above = parentWidget(); above; above = above->parentWidget()) {
        if (auto* capsule = qobject_cast<SidebarSearchView*>(above)) {
            capsule->layOut();
            break;
        }
    }
}

QSize SidebarSearchControlsView::sizeHint() const {
    // The clear button's share is its gap of 4 plus its width of 18, which equals ButtonWidth: 70
    // + 22 = 92 in all.
    const int width = buttonsWidth(int(buttons_.size())) + (showsClearButton_ ? ButtonWidth : 0);
    return {width, ButtonHeight};
}

void SidebarSearchControlsView::applyTheme() {
    ThemeView::applyTheme();
    for (auto& entry : buttons_)
        entry.second->updateAppearance();
}

void SidebarSearchControlsView::changeEvent(QEvent* event) {
    ThemeView::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        layOut();
}

void SidebarSearchControlsView::resizeEvent(QResizeEvent* event) {
    ThemeView::resizeEvent(event);
    layOut();
}

// Left to right the toggles run in option order 24 points apart with the
// clear button after them; right to left the order and sides swap.
void SidebarSearchControlsView::layOut() {
    const int count = int(buttons_.size());
    const int y = qRound((height() - ButtonHeight) / 2.0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int start = rtl && showsClearButton_ ? ButtonWidth : 0;
    for (int i = 0; i < count; ++i) {
        // Right to left with the clear button, the first option takes slot 2 at 22 + 24 × 2 = 70
        // and the last takes slot 0 at 22, leaving 0 to 18 for the clear button.
        const int slot = rtl ? count - 1 - i : i;
        buttons_[std::size_t(i)].second->setGeometry(start + (ButtonWidth + ButtonGap) * slot, y,
                                                     ButtonWidth, ButtonHeight);
    }
    // Left to right this is 70 + 4 = 74, so the button ends at 92, the full width.
    const int clearX = rtl ? 0 : buttonsWidth(count) + 4;
    clearButton_->setGeometry(clearX, y, ClearWidth, ButtonHeight);
}

} // namespace quillmar
