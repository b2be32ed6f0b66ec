/*
 * Matches on the runtime class name from the meta-object, which includes the namespace; a class
 * without Q_OBJECT reports its nearest base that has one.
 */
#include "theme/ViewHierarchy.h"

#include <QWidget>

namespace quillmar {

void hideSubviews(QStringView classNameContaining, QWidget* view) {
    const QList<QWidget*> descendants = view->findChildren<QWidget*>();
    for (QWidget* descendant : descendants) {
        if (QLatin1StringView(descendant->metaObject()->className())
                .contains(classNameContaining)) {
            descendant->setAutoFillBackground(false);
            descendant->hide();
        }
    }
}

} // namespace quillmar
