/*
 * Works out the colours of a board tile from the current theme and paints them in layers.
 * cardColors and addTileColors each fill a Colors value, and paint draws from that value alone
 * without asking the theme. Nothing is cached here, so a Colors value kept across a theme change
 * still holds the old colours and has to be built again.
 */
#include "kanban/views/KanbanTileAppearance.h"

#include "theme/ThemeService.h"

#include <QPainter>
#include <QPainterPath>
#include <array>

namespace quillmar::kanbantile {

namespace {

// Replaces the alpha instead of multiplying it, so an alpha already present in a theme colour is
// lost.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QColor themeColor(ThemeColorKey key) {
    return ThemeService::shared().color(key);
}

} // namespace

bool isDarkAppearance() {
    return ThemeService::shared().effectiveTheme().base == u"dark";
}

QColor tint(KanbanCardSystemColor color, bool dark) {
    // The desktop's standard accent palette in its light and dark variants,
    // in the declaration order of the colours.
    struct Pair {
        QRgb light;
        QRgb dark;
    };
    // The enum value is the index into this table, so a new colour needs its row at the matching
    // position and a larger array size.
    static constexpr std::array<Pair, 13> palette{{
        {qRgb(255, 59, 48), qRgb(255, 69, 58)},    // red
        {qRgb(255, 149, 0), qRgb(255, 159, 10)},   // orange
        {qRgb(255, 204, 0), qRgb(255, 214, 10)},   // yellow
        {qRgb(52, 199, 89), qRgb(48, 209, 88)},    // green
        {qRgb(0, 199, 190), qRgb(102, 212, 207)},  // mint
        {qRgb(48, 176, 199), qRgb(64, 200, 224)},  // teal
        {qRgb(50, 173, 230), qRgb(100, 210, 255)}, // cyan
        {qRgb(0, 122, 255), qRgb(10, 132, 255)},   // blue
        {qRgb(88, 86, 214), qRgb(94, 92, 230)},    // indigo
        {qRgb(175, 82, 222), qRgb(191, 90, 242)},  // purple
        {qRgb(255, 45, 85), qRgb(255, 55, 95)},    // pink
        {qRgb(162, 132, 94), qRgb(172, 142, 104)}, // brown
        {qRgb(142, 142, 147), qRgb(152, 152, 157)} // gray
    }};
    // The value must lie in 0 to 12, as the index is not checked. Index 7 with dark false gives
    // the blue 0, 122, 255.
    const Pair pair = palette[static_cast<std::size_t>(color)];
    return QColor::fromRgb(dark ? pair.dark : pair.light);
}

Colors cardColors(std::optional<KanbanCardSystemColor> color) {
    const bool dark = isDarkAppearance();
    if (!color) {
        return {themeColor(ThemeColorKey::commonBackground),
                withAlpha(themeColor(ThemeColorKey::codeBlockBackground), dark ? 0.32 : 0.58),
                withAlpha(themeColor(ThemeColorKey::controlBorderColor), dark ? 0.85 : 0.9), 0.5};
    }
    const QColor c = tint(*color, dark);
    // The backdrop's tint lies over the window's background, as the
    // translucent material does.
    QColor backdrop = themeColor(ThemeColorKey::commonBackground);
    const double strength = dark ? 0.22 : 0.12;
    // Each channel is mixed linearly and the result is opaque. On a white background in a light
    // theme, blue's red channel becomes 1 * 0.88 + 0 * 0.12 = 0.88.
    backdrop = QColor::fromRgbF(
        static_cast<float>(backdrop.redF() * (1 - strength) + c.redF() * strength),
        static_cast<float>(backdrop.greenF() * (1 - strength) + c.greenF() * strength),
        static_cast<float>(backdrop.blueF() * (1 - strength) + c.blueF() * strength));
    return {backdrop, withAlpha(c, 0.2), withAlpha(c, 0.6), 0.5};
}

Colors addTileColors(double borderWidth) {
    const bool dark = isDarkAppearance();
    return {themeColor(ThemeColorKey::commonBackground),
            withAlpha(themeColor(ThemeColorKey::codeBlockBackground), dark ? 0.28 : 0.48),
            withAlpha(themeColor(ThemeColorKey::controlBorderColor), dark ? 0.82 : 0.9),
            borderWidth};
}

void paint(QPainter& painter, const QRectF& rect, const Colors& colors) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the path, so the path moves in by half the border to keep the stroke
    // inside the rectangle: a width of 0.5 gives 0.25.
    const double inset = colors.borderWidth / 2;
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), cornerRadius, cornerRadius);
    painter.fillPath(path, colors.backdrop);
    painter.fillPath(path, colors.background);
    // A pen of width 0 still draws a one-pixel line in Qt, so no border needs this test.
    if (colors.borderWidth > 0) {
        painter.setPen(QPen(colors.border, colors.borderWidth));
        painter.drawPath(path);
    }
    painter.restore();
}

} // namespace quillmar::kanbantile
