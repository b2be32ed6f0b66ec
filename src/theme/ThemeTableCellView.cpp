/*
 * Keeps one label's text colour in step with the theme and with the row's background style. Theme
 * notifications, a new label, a style change and the polish and parent-change events all end in
 * applyTheme, which works the colour out afresh from the current state.
 */
#include "theme/ThemeTableCellView.h"

#include "platform/core/NotificationCenter.h"
#include "storage/Notifications.h"
#include "theme/DynamicThemeColor.h"
#include "theme/SystemColors.h"
#include "theme/ThemeService.h"

#include <QEvent>
#include <QLabel>

namespace quillmar {

ThemeTableCellView::ThemeTableCellView(QWidget* parent)
    : QWidget(parent) {
    // The callback holds a bare this, so the destructor has to remove the observer before the cell
    // is gone.
    NotificationCenter::defaultCenter().addObserver(this, notifications::systemThemeUpdated,
                                                    [this](const Notification&) { applyTheme(); });
}

ThemeTableCellView::~ThemeTableCellView() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

void ThemeTableCellView::setTextField(QLabel* textField) {
    textField_ = textField;
    applyTheme();
}

void ThemeTableCellView::setBackgroundStyle(BackgroundStyle style) {
    backgroundStyle_ = style;
    applyTheme();
}

QColor ThemeTableCellView::themedTextColor() const {
    return resolvedColor(DynamicThemeColor::themeText);
}

void ThemeTableCellView::applyTheme() {
    // The QPointer is null until a label is set and again once that label is deleted; then only
    // the repaint is requested.
    if (textField_) {
        const Appearance appearance = isDarkThemeActive() ? Appearance::dark : Appearance::light;
        setFixedTextColor(textField_,
                          backgroundStyle_ == BackgroundStyle::emphasized
                              ? SystemColors::of(appearance).alternateSelectedControlText
                              : themedTextColor());
    }
    update();
}

bool ThemeTableCellView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange) {
        applyTheme();
    }
    return handled;
}

} // namespace quillmar
