#pragma once

#include "kanban/KanbanCardSystemColor.h"

#include <QColor>
#include <QRectF>
#include <optional>

class QPainter;

namespace quillmar {

// The one look shared by cards, the drop preview and the add tiles: a
// rounded tile (corner radius 15) whose translucent backdrop is tinted with a
// card's colour or the theme's background, under a thin border. Colours come
// from the current theme, with one alpha for dark themes and another for
// light ones.
namespace kanbantile {

inline constexpr double cornerRadius = 15;
// Space between a tile's edge and its text.
inline constexpr double textInset = 15;

struct Colors {
    // The backdrop, the tile's own background over it, and the border.
    QColor backdrop;
    QColor background;
    QColor border;
    double borderWidth = 0.5;
};

// Whether the current theme (for "Auto", the one of the desktop's
// appearance) has a dark base.
bool isDarkAppearance();
// The desktop counterpart of the system colour of that name, for the
// current appearance.
QColor tint(KanbanCardSystemColor color, bool dark);
// A card or a drop preview of a card with that colour.
Colors cardColors(std::optional<KanbanCardSystemColor> color);
// An add tile with that border width.
Colors addTileColors(double borderWidth);
// Paints the tile over the rectangle: backdrop, background, border.
void paint(QPainter& painter, const QRectF& rect, const Colors& colors);

} // namespace kanbantile
} // namespace quillmar
