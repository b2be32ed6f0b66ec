#pragma once

#include "kanban/KanbanCardSystemColor.h"

#include <QLatin1StringView>
#include <QString>
#include <QUrl>
#include <optional>

namespace quillmar {

// What a card drag carries: where the card comes from, how tall its view was
// when the drag began (for the gap a drop opens) and what it looks like (for
// the drop preview). It travels as a plain string of lines under a private
// type, and only the views of the same package take it.
struct KanbanCardDragPayload {
    static constexpr QLatin1StringView pasteboardType{"com.corvantis.Quillmar.kanban-card"};

    // The standardized path of the board package holding the card.
    QString boardPath;
    QString containerID;
    QString cardID;
    std::optional<double> cardHeight;
    std::optional<KanbanCardSystemColor> colorName;
    std::optional<QString> cardBody;

    // Up to six lines joined by "\n": the path, the column, the card, the
    // height ("120.0"), the colour's raw value and the Base64 of the body's
    // UTF-8. Trailing absent fields are left out; absent ones before a
    // present one are empty lines. The first three are written as they are,
    // so they must hold no line feed.
    QString pasteboardString() const;
    // None unless the text has 3 to 6 lines; an optional field that does not
    // read (a height that is no number, an unknown colour, a body that is not
    // strict Base64 of UTF-8) is absent.
    static std::optional<KanbanCardDragPayload> fromPasteboardString(const QString& text);

    // Whether the card comes from the package at packageURL; drops of cards
    // of other boards are refused.
    bool isFromBoard(const QUrl& packageURL) const;

    friend bool operator==(const KanbanCardDragPayload&, const KanbanCardDragPayload&) = default;
};

} // namespace quillmar
