/*
 * Makes the concrete media widget, so that hosts include only the interface.
 */
#include "widgets/MediaWidgetController.h"

#include "widgets/MDMediaViewController.h"

namespace quillmar {

MediaWidgetController* MediaWidgetController::make(QObject* parent) {
    return new MDMediaViewController(parent);
}

} // namespace quillmar
