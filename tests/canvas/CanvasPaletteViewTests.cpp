/*
 * Renders the canvas widgets off screen and compares single pixels and colours: the connector
 * segment's stroke and start dot, the palette's shape tiles, and the canvas grid. Each test sets a
 * frame and properties, grabs the widget into an image and reads it through pixelAt, which lets
 * the tests count y from the bottom as the canvas does. Hovering is simulated by sending enter and
 * leave events straight to the widget, so no window or pointer is needed.
 */
#include "CanvasTestSupport.h"
#include "canvas/CanvasLineView.h"
#include "canvas/CanvasShapeView.h"
#include "canvas/CanvasView.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

// Pixel of a point in unflipped coordinates.
QColor pixelAt(const QImage& image, int x, int y) {
    return image.pixelColor(x, image.height() - 1 - y);
}

TEST(CanvasPaletteViewTests, SegmentViewStrokesAlongItsMiddleWithAStartDot) {
    CanvasLineView view;
    view.setFrame(QRectF(0, 0, 200, 8));
    view.setBorderColor(Qt::black);
    view.setPosition(LinePosition::start);
    view.setDirection(false);
    const QImage image = test::grabbed(view);
    // The stroke of width 4 runs from (0, 4) to (200, 4): rows 2 to 5.
    EXPECT_EQ(pixelAt(image, 100, 3), QColor(Qt::black));
    // Row 5 is the uppermost row of the stroke, and row 7 lies above it.
    EXPECT_EQ(pixelAt(image, 100, 5), QColor(Qt::black));
    EXPECT_NE(pixelAt(image, 100, 7), QColor(Qt::black));
    // The start dot spans x 188 to 196 at the bottom.
    EXPECT_EQ(pixelAt(image, 192, 1), QColor(Qt::black));
    // Row 1 is below the stroke, so black there can only come from the dot. With direction false
    // the dot is at the right end, and the left end must be empty.
    EXPECT_NE(pixelAt(image, 4, 1), QColor(Qt::black));

    view.setDirection(true);
    const QImage atOrigin = test::grabbed(view);
    EXPECT_EQ(pixelAt(atOrigin, 4, 1), QColor(Qt::black));
}

TEST(CanvasPaletteViewTests, SegmentViewHighlightsWhileHovered) {
    CanvasLineView view;
    view.setFrame(QRectF(0, 0, 200, 8));
    // sendEvent delivers at once, so the new state can be read on the next line.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(view.isMouseOverTheView());
    EXPECT_EQ(view.borderColor(), canvascolors::lightGray());
    // Row 7 is outside the stroke and shows the highlight behind it.
    EXPECT_EQ(pixelAt(test::grabbed(view), 100, 7), canvascolors::systemGreen());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(view.isMouseOverTheView());
    // At rest the stroke takes the background's colour.
    EXPECT_EQ(view.borderColor(), view.backgroundColor());
}

// The outline is inset by 2 on each side, 120 - 4 by 60 - 4, because a stroke is centred on its
// path and would otherwise be clipped at the widget's edge.
TEST(CanvasPaletteViewTests, ShapeTilesKeepTheStrokeInside) {
    CanvasShapeView tile;
    tile.setFrame(QRectF(0, 0, 120, 60));
    tile.setShapeType(CanvasShapeType::pill);
    EXPECT_EQ(tile.shapePath().boundingRect(), QRectF(2, 2, 116, 56));
    tile.setShapeType(CanvasShapeType::rectangle);
    EXPECT_EQ(tile.shapePath().boundingRect(), QRectF(2, 2, 116, 56));

    tile.setFrame(QRectF(0, 0, 100, 100));
    tile.setShapeType(CanvasShapeType::diamond);
    // Looking corners up with contains makes the test independent of the point where the path
    // starts and of its winding.
    const QPolygonF corners = tile.shapePath().toFillPolygon();
    for (QPointF corner : {QPointF(2, 50), QPointF(50, 96), QPointF(96, 50), QPointF(50, 2)}) {
        EXPECT_TRUE(corners.contains(corner)) << corner.x() << ", " << corner.y();
    }
}

TEST(CanvasPaletteViewTests, ShapeTileLightensWhileHovered) {
    CanvasShapeView tile;
    tile.setFrame(QRectF(0, 0, 100, 100));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&tile, &enter);
    EXPECT_EQ(tile.backgroundColor(), QColor(210, 212, 216));
    EXPECT_EQ(tile.borderColor(), canvascolors::lightGray());
    // The centre pixel belongs to the fill, which shows that the colour is painted as well as
    // stored.
    EXPECT_EQ(pixelAt(test::grabbed(tile), 50, 50), QColor(210, 212, 216));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&tile, &leave);
    EXPECT_EQ(tile.backgroundColor(), QColor(194, 196, 203));
    EXPECT_EQ(tile.borderColor(), canvascolors::systemGray());
}

// Zoom 50 makes the grid unit 15, so dots are due at multiples of 15. The points (7, 7) and (22,
// 22) lie between dots and show the bare background.
TEST(CanvasPaletteViewTests, GridFollowsTheScalingFactor) {
    CanvasView canvas;
    canvas.setFrame(QRectF(0, 0, 60, 60));
    canvas.setScalingFactor(50);
    const QImage image = test::grabbed(canvas);
    const QColor background = pixelAt(image, 7, 7);
    EXPECT_NE(pixelAt(image, 15, 15), background);
    EXPECT_NE(pixelAt(image, 45, 30), background);
    EXPECT_EQ(pixelAt(image, 22, 22), background);
}

} // namespace
} // namespace quillmar
