/*
 * Works out the panel from the outside in: margins and width first, then the search card from the
 * top, then the results card from the space left below it. The parts inside a card are placed
 * against that card's own size, and cell() does the same for a single row. Frames computed with y
 * upwards pass through flipped() with their parent's height. Sizes that a small window could push
 * below zero are held at zero.
 */
#include "app/shell/OpenAnythingLayout.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace quillmar {

namespace {

// A rectangle given with y growing upwards inside a parent of the given
// height, in widget coordinates.
QRectF flipped(qreal x, qreal y, qreal width, qreal height, qreal parentHeight) {
    // For example, y 10 and height 20 in a parent 100 high give a top of 70.
    return QRectF(x, parentHeight - y - height, width, height);
}

qreal atLeastZero(qreal value) {
    return std::max<qreal>(value, 0);
}

} // namespace

OpenAnythingLayout::PanelFrames OpenAnythingLayout::panel(const PanelInput& input) {
    // The bounds with y upwards.
    const qreal minX = input.bounds.left();
    // The bottom edge becomes the lower limit: bounds ending at 580 in an overlay 600 high give
    // 20.
    const qreal minY = input.overlayHeight - input.bounds.bottom();
    const qreal maxY = input.overlayHeight - input.bounds.top();
    const qreal boundsWidth = input.bounds.width();
    const qreal boundsHeight = input.bounds.height();

    const qreal margin = boundsWidth < 360 ? 12 : 24;
    // Bounds 800 wide leave 752, cut to 620; bounds 340 wide use the small margin and give 316.
    const qreal width = std::floor(std::clamp<qreal>(boundsWidth - 2 * margin, 0, 620));
    const qreal field = std::ceil(input.searchFieldHeight);
    // A field 24 high keeps the card at 60 in tall bounds, while one 36 high raises it to 66.
    const qreal searchHeight = std::max<qreal>(boundsHeight < 300 ? 52 : 60, field + 30);
    // A height of 400 gives a gap of 68; 600 would give 102 and is held at 96.
    const qreal topGap = std::min<qreal>(std::max(boundsHeight * 0.17, margin), 96);
    const qreal sectionHeight = std::ceil(input.sectionLabelHeight);
    const qreal hintHeight = std::ceil(input.keyboardHintHeight);
    const qreal header = sectionHeight + 13 + 5;
    const qreal footer = hintHeight + 10 + 8;
    // With no rows, one row's height is still reserved, which leaves room for the empty label.
    const qsizetype shownRows = std::clamp<qsizetype>(input.rowCount, 1, 6);
    const qreal wanted = footer + header + input.rowHeight * static_cast<qreal>(shownRows);

    const qreal x = std::round(minX + (boundsWidth - width) * 0.5);
    const qreal searchY = std::round(maxY - topGap - searchHeight);
    // Negative when the search card nearly fills the bounds; the next step turns that into a
    // height of zero.
    const qreal available = searchY - 10 - minY - margin;
    const qreal resultsHeight = std::floor(atLeastZero(std::min(available, wanted)));

    PanelFrames frames;
    frames.searchCard = flipped(x, searchY, width, searchHeight, input.overlayHeight);
    frames.resultsCard =
        flipped(x, searchY - 10 - resultsHeight, width, resultsHeight, input.overlayHeight);
    // Hidden when the list itself would get less than 24 points.
    frames.resultsCardHidden = resultsHeight < header + footer + 24;

    const qreal iconSide = input.searchIconSide;
    frames.searchIcon =
        flipped(23, std::round((searchHeight - iconSide) * 0.5), iconSide, iconSide, searchHeight);
    const qreal hintSide =
        std::ceil(std::max(input.returnHintImageSize.width(), input.returnHintImageSize.height()));
    // Centres the hint in a square as wide as the card is high, at its right end. Width 620,
    // height 60 and a hint of 20 give 580, leaving 20 points to the right, above and below.
    const qreal hintX = std::round(width - (searchHeight + hintSide) * 0.5);
    frames.returnHint = flipped(hintX, std::round((searchHeight - hintSide) * 0.5), hintSide,
                                hintSide, searchHeight);
    const qreal fieldX = 23 + iconSide + 13;
    frames.searchField = flipped(fieldX, std::round((searchHeight - field) * 0.5),
                                 atLeastZero(hintX - 6 - fieldX), field, searchHeight);

    const qreal labelWidth = atLeastZero(width - 44);
    frames.sectionLabel =
        flipped(22, resultsHeight - 13 - sectionHeight, labelWidth, sectionHeight, resultsHeight);
    frames.keyboardHint = flipped(22, 10, labelWidth, hintHeight, resultsHeight);
    const qreal list = atLeastZero(resultsHeight - header - footer);
    frames.scrollView = flipped(8, footer, atLeastZero(width - 16), list, resultsHeight);

    const qreal emptyWidth = atLeastZero(width - 48);
    // Without a measuring function the label gets no height; a label taller than the list is cut
    // to it.
    const qreal emptyHeight =
        std::min(std::ceil(input.emptyLabelHeight ? input.emptyLabelHeight(emptyWidth) : 0), list);
    frames.emptyLabel = flipped(24, footer + std::round((list - emptyHeight) * 0.5), emptyWidth,
                                emptyHeight, resultsHeight);
    return frames;
}

OpenAnythingLayout::CellFrames OpenAnythingLayout::cell(QSizeF cellSize, const QFont& titleFont,
                                                        const QFont& locationFont,
                                                        bool locationShown) {
    const qreal height = cellSize.height();
    // The font must be sized in points, as pointSizeF() returns -1 for one sized in pixels. At 14
    // points the side is 24.
    const qreal iconSide = std::ceil(titleFont.pointSizeF() * 1.7);
    CellFrames frames;
    frames.icon = QRectF(19, (height - iconSide) * 0.5, iconSide, iconSide);
    const qreal textX = frames.icon.right() + 14;
    const qreal textWidth = atLeastZero(cellSize.width() - textX - 16);
    const qreal title = lineHeight(titleFont);
    if (!locationShown) {
        frames.title = QRectF(textX, (height - title) * 0.5, textWidth, title);
        return frames;
    }
    // The title above the location, 1 point apart, the pair centred.
    const qreal location = lineHeight(locationFont);
    // The pair's upper edge, measured from the cell's bottom. Lines of 17 and 14 in a cell 58 high
    // give 45, so 13 points stay free above and below.
    const qreal top = (location + title + height + 1) * 0.5;
    frames.title = flipped(textX, top - title, textWidth, title, height);
    frames.location = flipped(textX, top - title - 1 - location, textWidth, location, height);
    return frames;
}

qreal OpenAnythingLayout::lineHeight(const QFont& font) {
    const QFontMetricsF metrics(font);
    return std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
}

qreal OpenAnythingLayout::resultRowHeight(const QFont& titleFont, const QFont& locationFont) {
    // Lines of 17 and 14 make 55 and are raised to 58; lines of 20 and 16 make 60.
    return std::max<qreal>(lineHeight(titleFont) + lineHeight(locationFont) + 24, 58);
}

} // namespace quillmar
