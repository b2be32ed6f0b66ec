/*
 * Exercises the selecting text view end to end: text goes in through the view, and the results are
 * read back as geometry from its layout manager or as pixels from a QImage it draws into. Expected
 * positions are measured from the same layout, not written as numbers, so they hold whatever the
 * font's metrics are. Geometry from the layout manager is in container coordinates and needs the
 * view's container origin added before it is compared with pixels or carets. Caret tests also
 * depend on the view being selectable and focused, which the fixture sets up before each test.
 */
#include "platform/text/PlainTextStorage.h"
#include "platform/text/TextContainer.h"
#include "support/TestSupport.h"
#include "textkit/TextSelectionCaret.h"
#include "textkit/TextSelectionLayoutManager.h"
#include "textkit/TextSelectionTextView.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <gtest/gtest.h>

using namespace quillmar;

namespace {

QFont testFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    return font;
}

// Builds a plain layout manager first and then puts the selecting view on its container. The view
// is declared last and reset in TearDown, so it goes away while the container, manager and storage
// it uses still exist.
class SelectionFixture : public testing::Test {
protected:
    void SetUp() override {
        // These settings must be made before the view is created: the first test expects to find
        // them on the manager that takes over from this one.
        plain.setAllowsNonContiguousLayout(true);
        plain.setUsesFontLeading(false);
        plain.setDefaultFont(testFont());
        container.setWidthTracksTextView(true);
        plain.addTextContainer(&container);
        plain.setTextStorage(storage);
        // From here on the container belongs to the view's own layout manager and `plain` has no
        // text storage left, so tests must use manager().
        view = std::make_unique<TextSelectionTextView>(&container);
        view->setTypingAttributes(Attributes{{AttributeName::Font, testFont()}});
        view->resize(400, 200);
        view->show();
        QApplication::setActiveWindow(view.get());
        view->setFocus();
    }
    void TearDown() override { view.reset(); }
    // Usable only while the view exists, and only because its layout manager is of the selection
    // type, which the first test asserts.
    TextSelectionLayoutManager& manager() {
        return *qobject_cast<TextSelectionLayoutManager*>(view->layoutManager());
    }
    // A zero-length range gives the edge before that character, so box(Range(3, 0)).x() is where a
    // caret at index 3 stands.
    QRectF box(Range range) { return manager().boundingRectForGlyphRange(range, &container); }

    std::shared_ptr<PlainTextStorage> storage = std::make_shared<PlainTextStorage>();
    LayoutManager plain;
    TextContainer container{QSizeF(400, TextContainer::UnlimitedHeight)};
    std::unique_ptr<TextSelectionTextView> view;
};

} // namespace

TEST_F(SelectionFixture, InstallsASelectionLayoutManagerWithTheOldSettings) {
    ASSERT_NE(qobject_cast<TextSelectionLayoutManager*>(view->layoutManager()), nullptr);
    EXPECT_TRUE(manager().allowsNonContiguousLayout());
    EXPECT_FALSE(manager().usesFontLeading());
    EXPECT_EQ(manager().textStorage(), storage.get());
    EXPECT_EQ(container.layoutManager(), &manager());
    EXPECT_EQ(plain.textStorage(), nullptr);
    EXPECT_EQ(manager().firstTextView(), view.get());
    view->setString("typed");
    EXPECT_EQ(storage->string(), "typed");
}

TEST_F(SelectionFixture, SelectionRectsEndAtTheLastCharacterOfEachLine) {
    view->setString("abc\ndef");
    // Range takes a location and a length: (1, 5) covers indexes 1 to 5, "bc", the line break and
    // "de". The first shape therefore runs from edge 1 to edge 3 and the second from edge 4 to
    // edge 6; the line break adds no width.
    const std::vector<QRectF> rects = manager().selectionRects(Range(1, 5), std::nullopt);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_DOUBLE_EQ(rects[0].left(), box(Range(1, 0)).x());
    EXPECT_DOUBLE_EQ(rects[0].right(), box(Range(3, 0)).x());
    EXPECT_DOUBLE_EQ(rects[1].left(), box(Range(4, 0)).x());
    EXPECT_DOUBLE_EQ(rects[1].right(), box(Range(6, 0)).x());
    EXPECT_LT(rects[0].bottom(), rects[1].bottom());

    // A selected empty line shows an 8-point block as high as its line fragment.
    view->setString("a\n\nb");
    const std::vector<QRectF> withEmpty = manager().selectionRects(Range(0, 4), std::nullopt);
    // Index 2 is the second line break, the only character on the empty line.
    const QRectF line = manager().lineFragmentRectForGlyphAtIndex(2);
    const auto block = std::find_if(withEmpty.begin(), withEmpty.end(),
                                    [&](const QRectF& r) { return r.top() == line.top(); });
    ASSERT_NE(block, withEmpty.end());
    EXPECT_DOUBLE_EQ(block->width(), 8);
    EXPECT_DOUBLE_EQ(block->height(), line.height());
    // Location 3 with length 5 ends at 8, past the 4 characters of the text. Such a range gives no
    // shapes; it is not cut down to the part that exists.
    EXPECT_TRUE(manager().selectionRects(Range(3, 5), std::nullopt).empty());
}

TEST_F(SelectionFixture, DrawsSelectionsRoundedAndOtherBackgroundsAsRectangles) {
    // The inset leaves room above the first line. Without it the rows sampled 3 and 4 pixels above
    // the line would fall outside the image.
    view->setTextContainerInset(QSizeF(0, 10));
    view->setString("selected text and a marked part");
    (void)storage->addAttribute(AttributeName::BackgroundColor, QColor(Qt::green), Range(20, 6));
    view->setSelectedRange(Range(0, 8));
    QImage image(400, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        view->drawRect(painter, QRectF(0, 0, 400, 60));
    }
    EXPECT_EQ(manager().textViewBackgroundDrawingState(), TextViewBackgroundDrawingState::Inactive);
    const QColor highlight = view->selectionBackgroundColor();
    const QRectF selected = box(Range(0, 8)).translated(view->textContainerOrigin());
    // Characters 20 to 25 are the word "marked", well clear of the selection at 0 to 7.
    const QRectF marked = box(Range(20, 6)).translated(view->textContainerOrigin());
    // The shape reaches 4 points above the line with rounded corners.
    EXPECT_EQ(image.pixelColor(selected.center().toPoint().x(), int(selected.top()) - 3),
              highlight);
    // A square corner would fill this pixel, so it tells the rounded shape from a rectangle. The
    // green background is checked just inside its own corner for the opposite reason.
    EXPECT_NE(image.pixelColor(int(selected.left()), int(selected.top()) - 4), highlight);
    EXPECT_EQ(image.pixelColor(int(marked.left()) + 1, int(marked.top()) + 1), QColor(Qt::green));
}

TEST_F(SelectionFixture, CaretSitsAtTheMovingEndOfEachSelection) {
    view->setString("abcdef");
    view->setSelectedRange(Range(2, 0));
    // An empty selection keeps its entry in the list, but without a location, and so produces no
    // caret rectangle.
    EXPECT_EQ(view->selectionCaret().locations(),
              (std::vector<std::optional<std::int64_t>>{std::nullopt}));
    EXPECT_TRUE(view->selectionCaret().caretRects(view.get()).empty());
    view->doCommand("moveRightAndModifySelection");
    view->doCommand("moveRightAndModifySelection");
    EXPECT_EQ(view->selectionCaret().locations().front(), 4);
    // Extending right from 2 and left from 4 both select Range(2, 2), yet the caret belongs at 4
    // in the first case and at 2 in the second. The range alone cannot tell where the caret goes.
    view->setSelectedRange(Range(4, 0));
    view->doCommand("moveLeftAndModifySelection");
    view->doCommand("moveLeftAndModifySelection");
    EXPECT_EQ(view->selectedRange(), Range(2, 2));
    EXPECT_EQ(view->selectionCaret().locations().front(), 2);
    view->doCommand("selectAll");
    EXPECT_EQ(view->selectionCaret().locations().front(), 6);
    const std::vector<QRectF> carets = view->selectionCaret().caretRects(view.get());
    ASSERT_EQ(carets.size(), 1u);
    EXPECT_DOUBLE_EQ(carets[0].width(), 1);
    // The tolerance of 1 allows for the caret being moved to a whole pixel.
    EXPECT_NEAR(carets[0].x(), box(Range(6, 0)).x() + view->textContainerOrigin().x(), 1);
    // Rounding to the nearest half would turn 10.3 into 10.5; the expected 10.0 shows that the
    // position goes down instead.
    EXPECT_DOUBLE_EQ(TextSelectionCaret::pixelAlignedX(10.3, 2.0), 10.0);
    EXPECT_DOUBLE_EQ(TextSelectionCaret::pixelAlignedX(10.3, 1.0), 10.0);
}

TEST_F(SelectionFixture, ShapesAndCaretsFollowRightToLeftText) {
    // A selection from "b" into a Hebrew word inside English text: two
    // stretches, the word's other letters left out.
    view->setString(QString::fromUtf16(u"ab \u05D0\u05D1\u05D2 cd"));
    // The range holds "b", the space and the first Hebrew letter, at indexes 1 to 3. That letter
    // is drawn at the right end of its word, so letters 4 and 5 lie between it and the space and
    // split the shape in two.
    const std::vector<QRectF> rects = manager().selectionRects(Range(1, 3), std::nullopt);
    ASSERT_EQ(rects.size(), 2u);
    for (const std::int64_t outside : {4, 5}) {
        const QPointF centre = box(Range(outside, 1)).center();
        EXPECT_TRUE(std::none_of(rects.begin(), rects.end(), [&](const QRectF& rect) {
            return rect.contains(centre);
        })) << outside;
    }

    // In a Hebrew paragraph the selection grows leftwards and its caret
    // sits at the left end, where it moves.
    view->setString(QString::fromUtf16(u"\u05D0\u05D1\u05D2\u05D3"));
    view->setSelectedRange(Range(0, 0));
    view->doCommand("moveRightAndModifySelection");
    view->doCommand("moveRightAndModifySelection");
    ASSERT_EQ(view->selectedRange(), Range(0, 2));
    const std::vector<QRectF> shape = manager().selectionRects(Range(0, 2), std::nullopt);
    ASSERT_EQ(shape.size(), 1u);
    // Index 0 is at the right edge of a right-to-left line, so the fixed end of the selection is
    // on the right.
    EXPECT_DOUBLE_EQ(shape[0].right(), box(Range(0, 0)).x());
    const std::vector<QRectF> carets = view->selectionCaret().caretRects(view.get());
    ASSERT_EQ(carets.size(), 1u);
    EXPECT_NEAR(carets[0].x(), shape[0].left() + view->textContainerOrigin().x(), 1);
}

TEST_F(SelectionFixture, DrawsCaretsOnlyWhileTheViewHasTheFocus) {
    // Counts the carets of a fresh drawing. The painter is declared after the image so that it
    // ends before the image is destroyed.
    const auto drawnCarets = [&] {
        QImage image(400, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        view->drawRect(painter, QRectF(0, 0, 400, 60));
        return view->selectionCaret().drawnRects().size();
    };
    view->setString("abcdef");
    view->setSelectedRange(Range(1, 2));
    // Activation arrives through the event loop, so the first count has to wait for it.
    ASSERT_TRUE(test::waitUntil(
        [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    ASSERT_EQ(drawnCarets(), 1u) << "focused, with a selection";

    view->setSelectable(false);
    EXPECT_EQ(drawnCarets(), 0u) << "not selectable";
    view->setSelectable(true);

    view->setMarkedText("xy", Range(0, 1), Range::notFound());
    // The selection inside the marked text must not be empty, or the missing caret would prove
    // nothing about marked text.
    ASSERT_FALSE(view->selectedRange().isEmpty());
    EXPECT_EQ(drawnCarets(), 0u) << "while marked text exists";
    view->unmarkText();
    // Brings back a selection that would show a caret, so that only the lost focus can explain the
    // next zero.
    view->setSelectedRange(Range(1, 2));

    QLineEdit elsewhere;
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    elsewhere.setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return !view->hasFocus(); }));
    EXPECT_EQ(drawnCarets(), 0u) << "another window has the focus";

    // The selection keeps its rounded shape in the unemphasized colour.
    EXPECT_EQ(view->selectionBackgroundColor(), view->unemphasizedSelectionColor());
    view->setTextContainerInset(QSizeF(0, 10));
    QImage image(400, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        view->drawRect(painter, QRectF(0, 0, 400, 60));
    }
    const QRectF selected = box(Range(1, 2)).translated(view->textContainerOrigin());
    EXPECT_EQ(image.pixelColor(selected.center().toPoint().x(), int(selected.top()) - 3),
              view->unemphasizedSelectionColor());
    EXPECT_NE(image.pixelColor(int(selected.left()), int(selected.top()) - 4),
              view->unemphasizedSelectionColor());
}
