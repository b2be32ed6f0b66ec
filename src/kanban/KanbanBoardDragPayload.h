#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QUrl>
#include <optional>

namespace quillmar {

// What a column drag carries: the board package it belongs to, the column
// and, for the drag image, the column's size when the drag began. It travels
// as a plain string of lines under a private type, and only the strip of the
// same package takes it.
struct KanbanBoardDragPayload {
    static constexpr QLatin1StringView pasteboardType{"com.corvantis.Quillmar.kanban-board"};

    // The standardized path of the board package.
    QString boardPath;
    QString boardID;
    std::optional<double> boardWidth;
    std::optional<double> boardHeight;

    // The path and the column, then the width and the height ("280.0") only
    // when both are present; joined by "\n".
    QString pasteboardString() const;
    // Exactly 2 lines (no size) or 4 (a size part that is no number is
    // absent); none for any other count. Path and column are taken as they are.
    static std::optional<KanbanBoardDragPayload> fromPasteboardString(const QString& text);
    // Whether the column comes from the package at packageURL (an empty
    // path stands for no package).
    bool isFromBoard(const QUrl& packageURL) const;

    friend bool operator==(const KanbanBoardDragPayload&, const KanbanBoardDragPayload&) = default;
};

} // namespace quillmar
