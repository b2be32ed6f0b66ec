/*
 * Names the action by its identifier and makes validate() harmless while no callback is set.
 */
#include "sidebar/views/FindToolbarItem.h"

namespace quillmar {

FindToolbarItem::FindToolbarItem(QObject* parent)
    : QWidgetAction(parent) {
    setObjectName(QString::fromLatin1(Identifier));
}

void FindToolbarItem::validate() {
    if (onValidate)
        onValidate();
}

} // namespace quillmar
