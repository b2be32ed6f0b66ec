#pragma once

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <functional>

namespace quillmar {

// The geometry of the quick-open panel, in points, computed without widgets.
// The panel is laid out as a search card near the top of the content area
// and a results card 10 points below it that grows with the rows (up to 6,
// then the list scrolls) as far as the space below allows. The arithmetic
// runs with y growing upwards, as the panel was designed, and every frame is
// returned in widget coordinates (y downwards) relative to its parent.
class OpenAnythingLayout {
public:
    struct PanelInput {
        // The overlay's height and the part of it the cards may use (the
        // content area clear of the tool bar), in overlay coordinates.
        qreal overlayHeight = 0;
        QRectF bounds;
        // Intrinsic heights of the search field, the section label and the
        // keyboard hint.
        qreal searchFieldHeight = 0;
        qreal sectionLabelHeight = 0;
        qreal keyboardHintHeight = 0;
        qreal rowHeight = 0;
        qsizetype rowCount = 0;
        qreal searchIconSide = 26;
        // The return hint's image size; empty without an image.
        QSizeF returnHintImageSize;
        // The empty label's intrinsic height when it wraps at a width.
        std::function<qreal(qreal width)> emptyLabelHeight;
    };

    struct PanelFrames {
        // In overlay coordinates.
        QRectF searchCard;
        QRectF resultsCard;
        // Too little room below the search card for a useful list.
        bool resultsCardHidden = false;
        // In search-card coordinates.
        QRectF searchIcon;
        QRectF returnHint;
        QRectF searchField;
        // In results-card coordinates.
        QRectF sectionLabel;
        QRectF keyboardHint;
        QRectF scrollView;
        QRectF emptyLabel;
    };

    struct CellFrames {
        QRectF icon;
        QRectF title;
        QRectF location; // empty while the location is hidden
    };

    static PanelFrames panel(const PanelInput& input);

    // A row's icon, title and location line in a cell of the given size;
    // titleFont is the 14-point medium font, locationFont the 11-point one.
    static CellFrames cell(QSizeF cellSize, const QFont& titleFont, const QFont& locationFont,
                           bool locationShown);

    // Ascender plus descender plus leading, rounded up.
    static qreal lineHeight(const QFont& font);
    // Both lines of a row and 24 points of air, never below 58.
    static qreal resultRowHeight(const QFont& titleFont, const QFont& locationFont);
};

} // namespace quillmar
