/*
 * Makes the concrete table widget, so that hosts include only the interface.
 */
#include "widgets/TableWidgetController.h"

#include "widgets/MDTableViewController.h"

namespace quillmar {

TableWidgetController* TableWidgetController::make(QObject* parent) {
    return new MDTableViewController(parent);
}

} // namespace quillmar
