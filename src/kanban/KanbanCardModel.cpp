/*
 * Builds cards from editor text and compares them by what their texts mean rather than by their
 * exact characters.
 */
#include "kanban/KanbanCardModel.h"

#include "kanban/KanbanText.h"

namespace quillmar {

KanbanCardModel KanbanCardModel::fromText(const QString& text, const QString& id,
                                          std::optional<KanbanCardSystemColor> colorName) {
    QString trimmed = kanbanTrimmed(text);
    std::optional<QString> body;
    if (!trimmed.isEmpty()) {
        body = std::move(trimmed);
    }
    return {id, std::move(body), colorName};
}

bool operator==(const KanbanCardModel& a, const KanbanCardModel& b) {
    if (!kanbanTextsEqual(a.id, b.id) || a.colorName != b.colorName ||
        a.body.has_value() != b.body.has_value()) {
        return false;
    }
    // Both bodies are present or both absent by now, so testing one of them is enough before
    // reading the two.
    return !a.body || kanbanTextsEqual(*a.body, *b.body);
}

} // namespace quillmar
