#include "widgets/MediaWidgetController.h"

namespace quillmar {

MediaWidgetController* MediaWidgetController::make(QObject*) {
    return nullptr;
}

} // namespace quillmar
