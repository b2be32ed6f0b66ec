#include "KanbanViewsTestSupport.h"
#include "kanban/views/KanbanAddPlaceholderView.h"
#include "kanban/views/KanbanBoardCollectionView.h"
#include "kanban/views/KanbanBoardView.h"
#include "kanban/views/KanbanCardListScrollView.h"
#include "kanban/views/KanbanCardListView.h"
#include "kanban/views/KanbanCardTextView.h"
#include "kanban/views/KanbanCardView.h"
#include "kanban/views/KanbanDropPlacementView.h"
#include "platform/text/LayoutManager.h"
#include "platform/text/TextStorage.h"
#include "storage/ItemNames.h"
#include "support/TestSupport.h"

#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

QString lines(int count) {
    QStringList text;
    for (int i = 1; i <= count; ++i) {
        text.append(QStringLiteral("line %1").arg(i));
    }
    return text.join(u'\n');
}

std::unique_ptr<QMimeData> cardDrag(const KanbanCardDragPayload& payload) {
    auto data = std::make_unique<QMimeData>();
    data->setData(QString(KanbanCardDragPayload::pasteboardType),
                  payload.pasteboardString().toUtf8());
    return data;
}

QStringList cardIDs(const KanbanContainerModel& column) {
    QStringList ids;
    for (const KanbanCardModel& card : column.cards) {
        ids.append(card.id);
    }
    return ids;
}

class KanbanBoardViewTest : public KanbanViewsTest {};

// One line of the card's font, at least 18, with 15 above and below.
int emptyCardHeight(KanbanCardView& card) {
    const double line = card.contentTextView()->layoutManager()->defaultLineHeightForFont(
        card.contentTextView()->baseFont);
    return int(std::max(18.0, std::ceil(line))) + 30;
}

// The strip at a visible height of 600 with three columns: the items are
// 280 x 530 and the strip is 4 x 280 + 36 + 3 x 15 = 1201 wide (the three
// columns and the add-column tile); the columns' middles are at 158, 453
// and 748, which the column drop index is measured against.
TEST_F(KanbanBoardViewTest, StripGeometryAndColumnDropIndex) {
    openBoard(
        writeBoard("strip", {{makeColumn("A", {}), makeColumn("B", {}), makeColumn("C", {})}}),
        {900, 600});
    KanbanBoardCollectionView* strip = controller_->collectionView();
    EXPECT_EQ(strip->itemSize(), QSizeF(280, 530));
    EXPECT_EQ(strip->width(), 1201);
    EXPECT_EQ(strip->height(), 600);
    EXPECT_EQ(strip->numberOfItems(), 4);
    EXPECT_EQ(column(1).geometry(), QRect(313, 30, 280, 530));
    EXPECT_EQ(strip->addColumnView()->geometry(), QRect(903, 30, 280, 530));

    const std::pair<double, qsizetype> table[] = {{100, 0}, {157.9, 0}, {158, 1},
                                                  {453, 2}, {748, 3},   {900, 3}};
    for (const auto& [x, index] : table) {
        EXPECT_EQ(strip->dropIndex(x), index) << "x " << x;
    }

    // A wider window leaves the strip as wide as the visible area.
    window_.resize(1600, 600);
    ASSERT_TRUE(waitUntil([&] { return strip->width() == 1600; }));
    // Too low a window leaves the strip as it was.
    window_.resize(1600, 70);
    QTest::qWait(0);
    EXPECT_EQ(strip->itemSize(), QSizeF(280, 530));
}

// A column 280 points wide: content width 260, the title 192 wide at x 44,
// the menu and add buttons at x 244, the cards' text 230 wide. An empty card
// holds one line of the editor's font (48 while that is under 18); a body of
// 20 lines is 180 + 30 = 210 high and scrolls inside the card.
TEST_F(KanbanBoardViewTest, ColumnAndCardGeometry) {
    openBoard(writeBoard("geometry", {{makeColumn("A", {QString(), lines(20), "short"})}}));
    KanbanBoardView& a = column(0);
    EXPECT_EQ(a.width(), 280);
    EXPECT_EQ(a.titleLabel()->geometry(), QRect(44, 22, 192, 22));
    EXPECT_EQ(a.addButton()->geometry(), QRect(244, 20, 26, 26));
    EXPECT_EQ(a.menuButton()->geometry(), QRect(244, 0, 26, 16));
    EXPECT_EQ(a.scrollView()->geometry(), QRect(10, 56, 260, 530 - 66));
    EXPECT_EQ(a.cardListView()->layoutMetrics().contentWidth, 260);

    KanbanCardView& empty = card(0, 0);
    KanbanCardView& tall = card(0, 1);
    EXPECT_EQ(empty.geometry(), QRect(0, 10, 260, emptyCardHeight(empty)));
    const int tallTop = 10 + empty.height() + 8;
    EXPECT_EQ(tall.geometry(), QRect(0, tallTop, 260, 210));
    EXPECT_EQ(tall.contentTextView()->geometry(), QRect(15, 15, 230, 180));
    EXPECT_GT(tall.contentTextView()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(card(0, 2).geometry().top(), tallTop + 210 + 8);
}

// The measurement is made once per width: a width within half a point
// answers from the cache, a wider one measures again, and an edit clears it.
TEST_F(KanbanBoardViewTest, MeasurementCacheIsReusedWithinHalfAPoint) {
    openBoard(writeBoard("cache", {{makeColumn("A", {lines(3)})}}));
    KanbanCardView& three = card(0, 0);
    ASSERT_TRUE(three.measuredContentHeightCache());
    EXPECT_EQ(three.measuredContentHeightCache()->first, 230);
    const double measured = three.measuredContentHeightCache()->second;
    EXPECT_LT(measured, 180);
    EXPECT_EQ(three.measuredContentHeight(0), 18);

    // Text changed behind the card's back is not measured while the cache
    // answers: a width 0.4 points away gives the old height.
    TextStorage* storage = three.contentTextView()->textStorage();
    storage->replaceCharacters(Range{0, 0}, lines(6) + u'\n');
    EXPECT_EQ(three.measuredContentHeight(230.4), measured);
    EXPECT_GT(three.measuredContentHeight(231), measured);

    three.contentTextView()->setFocus();
    three.contentTextView()->setSelectedRange(Range{0, 0});
    three.contentTextView()->insertText(QStringLiteral("x"));
    EXPECT_FALSE(three.measuredContentHeightCache() &&
                 three.measuredContentHeightCache()->first == 231);
}

// Typing in a card reaches its file after the save delay, trimmed; the card
// grows with its text.
TEST_F(KanbanBoardViewTest, TypingInACardSavesIt) {
    openBoard(writeBoard("typing", {{makeColumn("A", {"first"})}}));
    KanbanCardView& first = card(0, 0);
    KanbanCardTextView* editor = first.contentTextView();
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(100, 5));
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));
    editor->setSelectedRange(Range{5, 0});
    QTest::keyClicks(editor, " card");
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "more  ");
    EXPECT_EQ(first.card().body, "first card\n\nmore");
    ASSERT_TRUE(waitUntil([&] {
        return boardOnDisk().containers.value(0).cards.value(0).body == "first card\n\nmore";
    }));
    EXPECT_GT(first.height(), 48);
}

// The colour menu checks exactly one item; the colour the card has sends
// nothing, another is saved.
TEST_F(KanbanBoardViewTest, ColourMenuChecksOneItemAndSavesOnlyAChange) {
    openBoard(writeBoard("colours", {{makeColumn("A", {"card"})}}));
    KanbanCardView& view = card(0, 0);
    const auto checkedTitles = [&] {
        QStringList checked;
        std::unique_ptr<QMenu> menu = view.makeCardMenu();
        for (QAction* action : menu->actions()) {
            if (action->menu()) {
                for (QAction* item : action->menu()->actions()) {
                    if (item->isChecked()) {
                        checked.append(item->text());
                    }
                }
            }
        }
        return checked;
    };
    EXPECT_EQ(checkedTitles(), QStringList{"No Color"});

    view.setCardColor(std::nullopt);
    EXPECT_FALSE(controller_->hasPendingCardSaves());

    std::unique_ptr<QMenu> menu = view.makeCardMenu();
    QMenu* colors = menu->actions().last()->menu();
    ASSERT_TRUE(colors);
    QAction* blue = nullptr;
    for (QAction* item : colors->actions()) {
        if (item->data() == "systemBlue") {
            blue = item;
        }
    }
    ASSERT_TRUE(blue);
    blue->trigger();
    EXPECT_EQ(checkedTitles(), QStringList{"Blue"});
    EXPECT_TRUE(controller_->hasPendingCardSaves());
    ASSERT_TRUE(waitUntil([&] {
        return boardOnDisk().containers.value(0).cards.value(0).colorName ==
               KanbanCardSystemColor::systemBlue;
    }));
    view.setCardColor(KanbanCardSystemColor::systemBlue);
    EXPECT_FALSE(controller_->hasPendingCardSaves());
}

// Card middles at 40 and 100 (cards 60 high from y 10, 8 apart ... here
// placed by hand): the pointer's position against the middles gives the drop
// position, a pointer on a middle counting as below it.
TEST_F(KanbanBoardViewTest, CardDropIndexFollowsTheCardMiddles) {
    openBoard(writeBoard("index", {{makeColumn("A", {"one", "two"})}}));
    KanbanCardListView* list = column(0).cardListView();
    card(0, 0).setGeometry(0, 20, 260, 40);
    card(0, 1).setGeometry(0, 80, 260, 40);
    const std::pair<double, qsizetype> table[] = {{39.9, 0}, {40, 1}, {99, 1}, {100, 2}, {500, 2}};
    for (const auto& [y, index] : table) {
        EXPECT_EQ(list->dropIndex(y), index) << "y " << y;
    }
}

// Only cards of the same package are taken, compared by the exact
// standardized path; a drag of another kind shows nothing.
TEST_F(KanbanBoardViewTest, CardListRefusesForeignDrags) {
    openBoard(writeBoard("refuse", {{makeColumn("A", {"one"})}}));
    KanbanCardListView* list = column(0).cardListView();
    const QString own = standardizedPath(package_);
    const QString dotted = QFileInfo(own).path() + "/../" +
                           QFileInfo(QFileInfo(own).path()).fileName() + "/refuse.kanban";
    for (const QString& path : {folder_.filePath("other.kanban"), dotted}) {
        EXPECT_FALSE(list->acceptedPayload(cardDrag({path, "A", "A-0", 48.0, {}, {}}).get()))
            << path.toStdString();
    }
    QMimeData text;
    text.setText(own);
    EXPECT_FALSE(list->dragMoved(&text, 10));
    EXPECT_FALSE(list->dropPreviewPayload());
    EXPECT_TRUE(list->acceptedPayload(cardDrag({own, "A", "A-0", {}, {}, {}}).get()));
}

// A card dragged down past the next card of its own column opens a gap of
// its own height after that card; the drop reports position 2, which the
// controller turns into position 1, and the column's file shows the order.
TEST_F(KanbanBoardViewTest, DraggingACardDownItsColumnReordersIt) {
    openBoard(writeBoard("reorder", {{makeColumn("A", {"one", "two", "three"})}}));
    KanbanCardListView* list = column(0).cardListView();
    const KanbanCardDragPayload payload = card(0, 0).dragPayload();
    const auto data = cardDrag(payload);
    const QRect two = card(0, 1).geometry();
    const double below = two.center().y() + 1;

    ASSERT_TRUE(list->dragMoved(data.get(), below));
    EXPECT_EQ(list->dropPreviewIndex(), 2);
    EXPECT_EQ(card(0, 1).geometry().top(), 10);
    KanbanDropPlacementView* placement = list->dropPlacementView();
    EXPECT_TRUE(placement->isVisible());
    EXPECT_EQ(placement->geometry(),
              QRect(0, 10 + two.height() + 8, 260, card(0, 0).geometry().height()));

    ASSERT_TRUE(list->dropped(data.get(), below));
    EXPECT_FALSE(placement->isVisible());
    EXPECT_EQ(cardIDs(boardOnDisk().containers[0]), (QStringList{"A-1", "A-0", "A-2"}));
    EXPECT_EQ(card(0, 0).card().id, "A-1");
    EXPECT_EQ(card(0, 1).card().id, "A-0");
}

// A card from another column opens an 82-point gap without a height, shows
// its text in the preview, and moves its file into the target column.
TEST_F(KanbanBoardViewTest, DroppingACardOnAnotherColumnMovesItsFile) {
    openBoard(writeBoard("move", {{makeColumn("A", {"travels"}), makeColumn("B", {"stays"})}}));
    KanbanCardListView* target = column(1).cardListView();
    KanbanCardDragPayload payload = card(0, 0).dragPayload();
    payload.cardHeight.reset();
    const auto data = cardDrag(payload);

    ASSERT_TRUE(target->dragMoved(data.get(), 0));
    EXPECT_EQ(target->dropPreviewIndex(), 0);
    EXPECT_EQ(target->dropPlacementView()->geometry(), QRect(0, 10, 260, 82));
    EXPECT_EQ(target->dropPlacementView()->textLabel()->text(), "travels");
    EXPECT_EQ(card(1, 0).geometry().top(), 10 + 82 + 8);

    ASSERT_TRUE(target->dropped(data.get(), 0));
    const KanbanBoardModel stored = boardOnDisk();
    EXPECT_TRUE(stored.containers[0].cards.isEmpty());
    EXPECT_EQ(cardIDs(stored.containers[1]), (QStringList{"A-0", "B-0"}));
    EXPECT_TRUE(QFileInfo::exists(pathIn(package_, "boards/B/A-0.json")));
    EXPECT_FALSE(QFileInfo::exists(pathIn(package_, "boards/A/A-0.json")));
    ASSERT_TRUE(waitUntil([&] { return column(0).cardViews().isEmpty(); }));
    EXPECT_EQ(card(1, 0).card().body, "travels");
}

// Leaving the column during a drag puts every card back; moving onto a
// card (whose editor takes the drag for a while) does not.
TEST_F(KanbanBoardViewTest, LeavingAColumnDuringADragRestoresItsCards) {
    openBoard(writeBoard("leave", {{makeColumn("A", {"one", "two"})}}));
    KanbanCardListView* list = column(0).cardListView();
    const QRect before = card(0, 1).geometry();
    ASSERT_TRUE(
        list->dragMoved(cardDrag({standardizedPath(package_), "X", "X-0", 60.0, {}, {}}).get(), 0));
    EXPECT_NE(card(0, 1).geometry(), before);
    // Passing over a card's editor is no leaving.
    QCursor::setPos(card(0, 0).mapToGlobal(QPoint(40, 20)));
    list->dragLeftIfPointerOutside();
    EXPECT_TRUE(list->dropPreviewPayload());
    QCursor::setPos(column(0).mapToGlobal(QPoint(-20, 20)));
    list->dragLeftIfPointerOutside();
    EXPECT_FALSE(list->dropPreviewPayload());
    EXPECT_EQ(card(0, 1).geometry(), before);
    EXPECT_FALSE(list->dropPlacementView()->isVisible());
}

// Dropping a column on the strip moves it; a column of another package is
// refused.
TEST_F(KanbanBoardViewTest, DroppingAColumnOnTheStripMovesIt) {
    openBoard(
        writeBoard("columns", {{makeColumn("A", {}), makeColumn("B", {}), makeColumn("C", {})}}));
    KanbanBoardCollectionView* strip = controller_->collectionView();
    QMimeData data;
    const auto setPayload = [&](const KanbanBoardDragPayload& payload) {
        data.setData(QString(KanbanBoardDragPayload::pasteboardType),
                     payload.pasteboardString().toUtf8());
    };
    setPayload({folder_.filePath("other.kanban"), "A", {}, {}});
    EXPECT_FALSE(strip->dropped(&data, 900));

    setPayload(column(0).dragPayload());
    ASSERT_TRUE(strip->dropped(&data, 900));
    QStringList order;
    for (const KanbanContainerModel& container : boardOnDisk().containers) {
        order.append(container.id);
    }
    EXPECT_EQ(order, (QStringList{"B", "C", "A"}));
    EXPECT_EQ(column(2).board().id, "A");
}

// The title commits its trimmed text once, "Untitled" for a blank one;
// Escape puts the old name back.
TEST_F(KanbanBoardViewTest, RenamingAColumnFromItsTitle) {
    openBoard(writeBoard("rename", {{makeColumn("A", {})}}));
    QLineEdit* title = column(0).titleLabel();
    const auto storedName = [&] { return boardOnDisk().containers.value(0).name; };

    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, "  Doing  ");
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_EQ(title->text(), "Doing");
    EXPECT_EQ(storedName(), "Doing");
    column(0).commitTitle();
    EXPECT_EQ(column(0).board().name, "Doing");

    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, "Never");
    QTest::keyClick(title, Qt::Key_Escape);
    EXPECT_EQ(title->text(), "Doing");
    EXPECT_EQ(storedName(), "Doing");

    title->setText(" \n ");
    column(0).commitTitle();
    EXPECT_EQ(title->text(), "Untitled");
    EXPECT_EQ(storedName(), "Untitled");
}

// The add-card tile under the last card while the pointer is over the
// column: 10 + 48 + 10 in an empty column; a press on it adds a card.
TEST_F(KanbanBoardViewTest, AddCardTileShowsOnHoverAndAddsACard) {
    openBoard(writeBoard("add", {{makeColumn("A", {})}}));
    KanbanBoardView& a = column(0);
    KanbanAddPlaceholderView* tile = a.addCardPlaceholderView();
    EXPECT_FALSE(tile->isVisible());
    EXPECT_FALSE(a.dragHandleView()->isVisible());
    a.setMouseInside(true);
    EXPECT_TRUE(tile->isVisible());
    EXPECT_TRUE(a.dragHandleView()->isVisible());
    EXPECT_EQ(tile->geometry(), QRect(0, 10, 260, 48));
    EXPECT_EQ(a.cardListView()->contentHeight(a.cardListView()->layoutMetrics()), 68);
    EXPECT_EQ(tile->plusRect(), QRectF(112, 6, 36, 36));

    QTest::mouseClick(tile, Qt::LeftButton);
    EXPECT_EQ(boardOnDisk().containers[0].cards.size(), 1);
    ASSERT_EQ(a.cardViews().size(), 1);
    EXPECT_EQ(tile->geometry().top(), 10 + emptyCardHeight(*a.cardViews()[0]) + 8);
    ASSERT_TRUE(waitUntil([&] { return a.cardViews()[0]->contentTextView()->hasFocus(); }));
}

// A long column makes editors only for the cards near its visible part;
// scrolling down makes the rest as they come near, and a card revealed for
// editing gets its editor at once.
TEST_F(KanbanBoardViewTest, OnlyCardsNearTheVisiblePartHaveEditors) {
    QStringList bodies;
    for (int i = 0; i < 60; ++i) {
        bodies.append(QStringLiteral("card %1").arg(i));
    }
    openBoard(writeBoard("long", {{makeColumn("A", bodies), makeColumn("B", {"b"})}}));
    KanbanBoardView& a = column(0);
    EXPECT_TRUE(card(0, 0).contentTextView());
    EXPECT_FALSE(card(0, 59).contentTextView());
    qsizetype built = 0;
    for (KanbanCardView* view : a.cardViews()) {
        built += view->contentTextView() ? 1 : 0;
    }
    EXPECT_LT(built, 30);

    QScrollBar* scroll = a.scrollView()->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    ASSERT_TRUE(card(0, 59).contentTextView());
    EXPECT_EQ(card(0, 59).contentTextView()->string(), "card 59");
    EXPECT_EQ(scroll->value(), scroll->maximum());
    EXPECT_EQ(a.cardListView()->height(), card(0, 59).geometry().bottom() + 1 + 10);

    scroll->setValue(0);
    KanbanCardView& middle = card(0, 35);
    middle.focusEditor(true);
    ASSERT_TRUE(middle.contentTextView());
    EXPECT_EQ(middle.contentTextView()->selectedRange(), (Range{0, 7}));
}

TEST(KanbanAddPlaceholderView, PlusSquareKeepsItsMinimumButFitsTheTile) {
    KanbanAddPlaceholderView board(42, 0.5, "Add Board");
    board.resize(280, 530);
    EXPECT_EQ(board.plusRect(), QRectF(113, 238, 54, 54));
    KanbanAddPlaceholderView small(20, 0, "Add Card");
    small.resize(20, 20);
    EXPECT_EQ(small.plusRect(), QRectF(0, 0, 20, 20));
    small.setEnabled(false);
    int presses = 0;
    QObject::connect(&small, &KanbanAddPlaceholderView::triggered, [&] { ++presses; });
    QTest::mouseClick(&small, Qt::LeftButton);
    EXPECT_EQ(presses, 0);
}

TEST(KanbanDropPlacementView, ShowsTheCardTextOrEmpty) {
    KanbanDropPlacementView view;
    view.configure(std::nullopt, std::nullopt);
    EXPECT_TRUE(view.textLabel()->isHidden());
    view.configure(KanbanCardSystemColor::systemPink, " \n\t");
    EXPECT_FALSE(view.textLabel()->isHidden());
    EXPECT_EQ(view.textLabel()->text(), "Empty");
    view.configure(KanbanCardSystemColor::systemPink, " two\nlines ");
    EXPECT_EQ(view.textLabel()->text(), " two\nlines ");
}

TEST(KanbanCardTextView, WheelRoutes) {
    using Route = KanbanCardTextView::WheelRoute;
    struct Row {
        const char* name;
        QPointF delta;
        double document;
        double offset;
        Route route;
    };
    // A text view 100 high.
    const Row table[] = {
        {"sideways", {30, 10}, 400, 50, Route::passHorizontally},
        {"equal deltas count as vertical", {20, 20}, 400, 50, Route::scrollHere},
        {"no vertical delta", {0, 0}, 400, 50, Route::scrollHere},
        {"text fits", {0, -20}, 100.4, 0, Route::passVertically},
        {"up at the top", {0, 20}, 400, 0.5, Route::passVertically},
        {"down at the bottom", {0, -20}, 400, 299.6, Route::passVertically},
        {"up inside", {0, 20}, 400, 50, Route::scrollHere},
        {"down inside", {0, -20}, 400, 50, Route::scrollHere},
    };
    for (const Row& row : table) {
        EXPECT_EQ(KanbanCardTextView::wheelRoute(row.delta, row.document, 100, row.offset),
                  row.route)
            << row.name;
    }
}

// A blank body shows the placeholder; headings get no fold toggles.
TEST_F(KanbanBoardViewTest, CardEditorSettings) {
    openBoard(writeBoard("editor", {{makeColumn("A", {"# Heading\nbody"})}}));
    KanbanCardTextView* editor = card(0, 0).contentTextView();
    EXPECT_FALSE(editor->allowsHeaderToggles());
    EXPECT_EQ(editor->textContainerInset(), QSizeF(0, 0));
    EXPECT_EQ(editor->placeholderString, "Empty");
    EXPECT_EQ(editor->baseFont.pointSizeF(), 13);
}

} // namespace
} // namespace quillmar::test
