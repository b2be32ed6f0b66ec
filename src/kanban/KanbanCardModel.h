#pragma once

#include "kanban/KanbanCardSystemColor.h"

#include <QString>
#include <optional>

namespace quillmar {

// One card of a column: its identifier (also its file name without ".json"),
// its markdown text and its colour, both optional.
struct KanbanCardModel {
    QString id;
    std::optional<QString> body;
    std::optional<KanbanCardSystemColor> colorName;

    // A card from a card editor's text: the body is the text trimmed of white
    // space and line breaks, none when nothing is left.
    static KanbanCardModel fromText(const QString& text, const QString& id,
                                    std::optional<KanbanCardSystemColor> colorName);

    // Texts compare by canonical equivalence; no body differs from an empty one.
    friend bool operator==(const KanbanCardModel& a, const KanbanCardModel& b);
};

} // namespace quillmar
