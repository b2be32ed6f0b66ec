#include "widgets/TableWidgetController.h"

namespace quillmar {

TableWidgetController* TableWidgetController::make(QObject*) {
    return nullptr;
}

} // namespace quillmar
