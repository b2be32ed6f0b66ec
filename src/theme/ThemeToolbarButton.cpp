#include "theme/ThemeToolbarButton.h"

#include "platform/core/NotificationCenter.h"
#include "storage/Notifications.h"

#include <QApplication>
#include <QEvent>

namespace quillmar {

ThemeToolbarButton::ThemeToolbarButton(QWidget* parent)
    : QToolButton(parent) {
    NotificationCenter::defaultCenter().addObserver(this, notifications::systemThemeUpdated,
                                                    [this](const Notification&) { applyTheme(); });
}

ThemeToolbarButton::~ThemeToolbarButton() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

void ThemeToolbarButton::applyTheme() {
    // Toolbars may carry a palette of their own; the button always takes the
    // application's, which the theme service keeps current.
    setPalette(QApplication::palette());
    update();
}

bool ThemeToolbarButton::event(QEvent* event) {
    const bool handled = QToolButton::event(event);
    if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange) {
        applyTheme();
    }
    return handled;
}

} // namespace quillmar
