#pragma once

#include <QRectF>

class QPainter;

namespace quillmar {

// How a quick-open row shows that it is selected: a rounded pill inset from
// the row's edges in the theme's accent colour at low opacity.
class OpenAnythingRowView {
public:
    // Draws nothing when the list shows no selection highlight.
    static void drawSelection(QPainter& painter, const QRectF& rowBounds, bool highlightsSelection);
};

} // namespace quillmar
