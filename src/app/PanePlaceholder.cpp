/*
 * Sets up a centred, wrapping label whose colour comes from a palette role, so it follows palette
 * changes.
 */
#include "app/PanePlaceholder.h"

namespace quillmar {

PanePlaceholder::PanePlaceholder(const QString& objectName, const QString& text, QWidget* parent)
    : QLabel(text, parent) {
    setObjectName(objectName);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setForegroundRole(QPalette::PlaceholderText);
}

} // namespace quillmar
