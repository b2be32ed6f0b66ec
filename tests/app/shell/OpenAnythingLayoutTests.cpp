/*
 * Checks the panel's geometry as plain numbers, with no window shown. input() builds a full set of
 * measurements, a test changes the ones it is about, and OpenAnythingLayout::panel turns them into
 * frames. The two cards are placed in the overlay's coordinates and their parts in those of the
 * card that holds them, so a list at x = 8 belongs to a card further right. Row heights and cell
 * frames come from functions that take fonts, so those tests build their expected values from
 * lineHeight.
 */
#include "app/shell/OpenAnythingLayout.h"

#include <gtest/gtest.h>
#include <ostream>

// GoogleTest looks for PrintTo in the namespace of the printed type, so it has to stand in the
// global one beside QRectF, outside quillmar.
inline void PrintTo(const QRectF& rect, std::ostream* out) {
    *out << "(" << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height()
         << ")";
}

namespace quillmar {
namespace {

// A content area of the given size filling the overlay, with labels 14
// points high, a 20-point field and 60-point rows.
OpenAnythingLayout::PanelInput input(qreal width, qreal height, qsizetype rows = 3) {
    OpenAnythingLayout::PanelInput input;
    input.overlayHeight = height;
    input.bounds = QRectF(0, 0, width, height);
    input.searchFieldHeight = 20;
    input.sectionLabelHeight = 14;
    input.keyboardHintHeight = 13;
    input.rowHeight = 60;
    input.rowCount = rows;
    input.searchIconSide = 26;
    input.returnHintImageSize = QSizeF(14, 17);
    // The width passed in is ignored. The fraction lets a test see the label's height rounded up,
    // 16.4 to 17.
    input.emptyLabelHeight = [](qreal) { return 16.4; };
    return input;
}

TEST(OpenAnythingLayoutTest, MarginsAndCardWidthFollowTheWindowWidth) {
    const auto narrow = OpenAnythingLayout::panel(input(340, 800));
    // At 340 the card takes the width less 12 at each side, 316; at 1000 it stops at 620 and is
    // centred, (1000 - 620) / 2 = 190.
    EXPECT_EQ(narrow.searchCard.x(), 12);
    EXPECT_EQ(narrow.searchCard.width(), 316);
    const auto wide = OpenAnythingLayout::panel(input(1000, 800));
    EXPECT_EQ(wide.searchCard.width(), 620);
    EXPECT_EQ(wide.searchCard.x(), 190);
    EXPECT_EQ(wide.resultsCard.x(), 190);
    // The top gap is 17 % of the height, at most 96.
    EXPECT_EQ(OpenAnythingLayout::panel(input(1000, 400)).searchCard.y(), 68);
    EXPECT_EQ(wide.searchCard.y(), 96);
}

TEST(OpenAnythingLayoutTest, SearchCardHeightFollowsTheAreaAndTheField) {
    // The 20-point field needs only 20 + 30 = 50, so the area alone decides: 52 below a height of
    // 300, 60 from there on.
    EXPECT_EQ(OpenAnythingLayout::panel(input(800, 299)).searchCard.height(), 52);
    EXPECT_EQ(OpenAnythingLayout::panel(input(800, 300)).searchCard.height(), 60);
    for (const qreal height : {299.0, 800.0}) {
        auto tall = input(800, height);
        // A 40-point field with 15 above and below needs 70, which beats both 52 and 60.
        tall.searchFieldHeight = 40;
        const auto frames = OpenAnythingLayout::panel(tall);
        EXPECT_EQ(frames.searchCard.height(), 70);
        EXPECT_EQ(frames.searchField.topLeft(), QPointF(62, 15));
        EXPECT_EQ(frames.searchField.height(), 40);
        EXPECT_EQ(frames.searchField.right(), frames.returnHint.left() - 6);
    }
}

TEST(OpenAnythingLayoutTest, ResultsCardGrowsWithRowsUpToSix) {
    // Header 14 + 18, footer 13 + 18.
    const qreal chrome = 32 + 31;
    // An empty list keeps the height of one row, and 40 rows count as six: 63 + 6 * 60 = 423.
    EXPECT_EQ(OpenAnythingLayout::panel(input(800, 900, 0)).resultsCard.height(), chrome + 60);
    EXPECT_EQ(OpenAnythingLayout::panel(input(800, 900, 4)).resultsCard.height(), chrome + 240);
    EXPECT_EQ(OpenAnythingLayout::panel(input(800, 900, 40)).resultsCard.height(), chrome + 360);
    const auto frames = OpenAnythingLayout::panel(input(800, 900, 40));
    EXPECT_EQ(frames.resultsCard.top(), frames.searchCard.bottom() + 10);
    EXPECT_EQ(frames.scrollView, QRectF(8, 32, 620 - 16, 360));
    EXPECT_EQ(frames.sectionLabel, QRectF(22, 13, 620 - 44, 14));
    EXPECT_EQ(frames.keyboardHint, QRectF(22, chrome + 360 - 10 - 13, 620 - 44, 13));
    EXPECT_FALSE(frames.resultsCardHidden);
}

TEST(OpenAnythingLayoutTest, ResultsCardShrinksToTheRoomLeftAndHidesWhenTooSmall) {
    const auto limited = OpenAnythingLayout::panel(input(800, 400, 6));
    // 400 - 68 gap - 60 card - 10 - 24 margin.
    EXPECT_EQ(limited.resultsCard.height(), 238);
    EXPECT_FALSE(limited.resultsCardHidden);
    // 180 - 30.6 gap - 52 card - 10 - 24 margin leaves about 63 points, which the header and
    // footer use up, so no row would fit.
    const auto cramped = OpenAnythingLayout::panel(input(800, 180, 6));
    EXPECT_TRUE(cramped.resultsCardHidden);
}

TEST(OpenAnythingLayoutTest, SearchCardPartsSitInARow) {
    const auto frames = OpenAnythingLayout::panel(input(800, 800));
    EXPECT_EQ(frames.searchIcon, QRectF(23, 17, 26, 26));
    // The return hint is centred in a square of the card's height at its end.
    EXPECT_EQ(frames.returnHint, QRectF(582, 21, 17, 17));
    EXPECT_EQ(frames.searchField.left(), 62);
    EXPECT_EQ(frames.searchField.right(), frames.returnHint.left() - 6);
}

TEST(OpenAnythingLayoutTest, EmptyLabelIsCentredInTheListArea) {
    const auto frames = OpenAnythingLayout::panel(input(800, 900, 0));
    EXPECT_EQ(frames.emptyLabel.width(), 620 - 48);
    EXPECT_EQ(frames.emptyLabel.height(), 17);
    EXPECT_NEAR(frames.emptyLabel.center().y(), frames.scrollView.center().y(), 1);
}

TEST(OpenAnythingLayoutTest, RowHeightGrowsWithTheFontButNeverBelow58) {
    QFont small;
    small.setPointSizeF(6);
    // Two 6-point lines plus 24 stay under the minimum, so 58 wins; the large fonts below give the
    // sum instead.
    EXPECT_EQ(OpenAnythingLayout::resultRowHeight(small, small), 58);
    QFont title;
    title.setPointSizeF(28);
    QFont location;
    location.setPointSizeF(22);
    EXPECT_EQ(OpenAnythingLayout::resultRowHeight(title, location),
              OpenAnythingLayout::lineHeight(title) + OpenAnythingLayout::lineHeight(location) +
                  24);
    EXPECT_GT(OpenAnythingLayout::resultRowHeight(title, location), 58);
}

TEST(OpenAnythingLayoutTest, CellCentresTitleAloneOrWithItsLocation) {
    QFont title;
    title.setPointSizeF(14);
    QFont location;
    location.setPointSizeF(11);
    const qreal t = OpenAnythingLayout::lineHeight(title);
    const qreal l = OpenAnythingLayout::lineHeight(location);
    const QSizeF size(400, 58);

    const auto alone = OpenAnythingLayout::cell(size, title, location, false);
    EXPECT_EQ(alone.icon, QRectF(19, (58 - 24) * 0.5, 24, 24));
    EXPECT_EQ(alone.title, QRectF(19 + 24 + 14, (58 - t) * 0.5, 400 - 57 - 16, t));
    EXPECT_TRUE(alone.location.isEmpty());

    // The two lines and the 1-point gap are centred as one block, so the title starts at (58 - t -
    // 1 - l) / 2, higher than when it stands alone.
    const auto pair = OpenAnythingLayout::cell(size, title, location, true);
    EXPECT_EQ(pair.location.top(), pair.title.bottom() + 1);
    // Equal margins above the title and below the location.
    EXPECT_DOUBLE_EQ(pair.title.top(), 58 - pair.location.bottom());
    EXPECT_EQ(pair.location.height(), l);
}

} // namespace
} // namespace quillmar
