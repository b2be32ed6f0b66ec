/*
 * Re-colours a container on the theme notification and on polish or parent change, each time
 * through the virtual applyTheme, so a subclass's override runs in every case.
 */
#include "theme/ThemeView.h"

#include "platform/core/NotificationCenter.h"
#include "storage/Notifications.h"
#include "theme/DynamicThemeColor.h"

#include <QEvent>

namespace quillmar {

ThemeView::ThemeView(QWidget* parent)
    : QWidget(parent) {
    NotificationCenter::defaultCenter().addObserver(this, notifications::systemThemeUpdated,
                                                    [this](const Notification&) { applyTheme(); });
}

ThemeView::~ThemeView() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

void ThemeView::applyTheme() {
    applyThemeColorsRecursively(this);
    update();
}

bool ThemeView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The constructor does no colouring; the polish event, which Qt sends before the first show,
    // brings it.
    if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange) {
        applyTheme();
    }
    return handled;
}

} // namespace quillmar
