#include "kanban/KanbanText.h"

namespace quillmar {

bool kanbanTextsEqual(const QString& a, const QString& b) {
    return a == b || kanbanTextKey(a) == kanbanTextKey(b);
}

QString kanbanTextKey(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

QString kanbanTrimmed(const QString& text) {
    // QString::trimmed() covers the Unicode white space and the line breaks
    // (LF, CR, VT, FF, NEL, LS, PS) alike.
    return text.trimmed();
}

} // namespace quillmar
