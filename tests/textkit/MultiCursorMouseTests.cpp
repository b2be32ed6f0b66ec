/*
 * Sends synthetic mouse events to the multi-caret view and compares its caret set after the steps
 * of each gesture. A test gives the view its text and first ranges with start, turns text offsets
 * into points with pointAt, and reads the result back with carets. Press, move and release are
 * separate events, so a test can look at the set, or at the drag state in optionDrag, in the
 * middle of a gesture.
 */
#include "MultiCursorFixture.h"

#include <QMouseEvent>

using namespace quillmar;
using namespace quillmar::test;

namespace {

class MultiCursorMouse : public MultiCursorFixture {
protected:
    // Sends a mouse event to the viewport at a point in view coordinates (no scrolling here).
    void send(QEvent::Type type, const QPointF& point, Qt::KeyboardModifiers modifiers) {
        // Qt names no button as the cause of a move, and after a release the held buttons no
        // longer include the released one, so both values depend on the event type.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, point, view->viewport()->mapToGlobal(point), button, buttons,
                          modifiers);
        // Delivery is synchronous: the stack event outlives its handling, and the next line of a
        // test sees the result.
        QApplication::sendEvent(view->viewport(), &event);
    }
    // No MouseButtonDblClick is sent, so two calls at one point leave it to the view to notice the
    // repeat.
    void click(const QPointF& point, Qt::KeyboardModifiers modifiers) {
        send(QEvent::MouseButtonPress, point, modifiers);
        send(QEvent::MouseButtonRelease, point, modifiers);
    }
    void drag(const QPointF& from, const QPointF& to, Qt::KeyboardModifiers modifiers) {
        send(QEvent::MouseButtonPress, from, modifiers);
        send(QEvent::MouseMove, to, modifiers);
        send(QEvent::MouseButtonRelease, to, modifiers);
    }
};

constexpr Qt::KeyboardModifiers ControlShift = Qt::ControlModifier | Qt::ShiftModifier;

} // namespace

TEST_F(MultiCursorMouse, ControlClickAddsACaretBesideTheSelection) {
    start("hello world", {Range(0, 2)});
    click(pointAt(8), Qt::ControlModifier);
    EXPECT_EQ(carets(), (std::vector<Range>{Range(0, 2), Range(8, 0)}));
    click(pointAt(4), ControlShift);
    // The new caret lands between the others because added carets are placed in text order, not in
    // click order.
    EXPECT_EQ(carets(), (std::vector<Range>{Range(0, 2), Range(4, 0), Range(8, 0)}));
    // On an existing caret nothing changes.
    click(pointAt(8), Qt::ControlModifier);
    EXPECT_EQ(carets(), (std::vector<Range>{Range(0, 2), Range(4, 0), Range(8, 0)}));
    ASSERT_TRUE(view->optionDrag());
    EXPECT_TRUE(std::holds_alternative<ControlShiftDrag>(*view->optionDrag()));
}

TEST_F(MultiCursorMouse, DoubleAndTripleClicksWidenTheCaret) {
    start("one two\nthree four", caretsAt({0}));
    click(pointAt(5), ControlShift);
    click(pointAt(5), ControlShift);
    // Offset 5 lies inside "two", which starts at 4 and has 3 characters.
    EXPECT_EQ(carets(), (std::vector<Range>{Range(0, 0), Range(4, 3)}));
    click(pointAt(5), ControlShift);
    // The paragraph range stops before the line break at 7. The caret at 0 touches its start and
    // still stays a separate entry.
    EXPECT_EQ(carets(), (std::vector<Range>{Range(0, 0), Range(0, 7)}));
    ASSERT_TRUE(view->optionDrag());
    EXPECT_EQ(std::get<ControlShiftDrag>(*view->optionDrag()).unit, EnumerationUnit::Paragraphs);
}

TEST_F(MultiCursorMouse, DoubleClickOnAWordStartTakesThePreviousWordToo) {
    start("one two three", caretsAt({12}));
    click(pointAt(4), ControlShift);
    click(pointAt(4), ControlShift);
    // Offset 4 is a word boundary: the backward extension runs to 0, the forward one to 7, which
    // gives Range(0, 7).
    EXPECT_EQ(carets(), (std::vector<Range>{Range(0, 7), Range(12, 0)}));
}

TEST_F(MultiCursorMouse, DraggingStretchesTheAddedCaret) {
    start("hello world", caretsAt({0}));
    send(QEvent::MouseButtonPress, pointAt(6), Qt::ControlModifier);
    send(QEvent::MouseMove, pointAt(9), Qt::ControlModifier);
    EXPECT_EQ(carets(), (std::vector<Range>{Range(0, 0), Range(6, 3)}));
    // Back before the anchor: the range now starts where it starts.
    send(QEvent::MouseMove, pointAt(3), Qt::ControlModifier);
    // The anchor stays at 6, so moving to 3 gives the 3 characters from 3 to 6.
    EXPECT_EQ(carets(), (std::vector<Range>{Range(0, 0), Range(3, 3)}));
    send(QEvent::MouseButtonRelease, pointAt(3), Qt::ControlModifier);
    EXPECT_EQ(carets(), (std::vector<Range>{Range(0, 0), Range(3, 3)}));
}

TEST_F(MultiCursorMouse, AltDragSelectsOneRangePerLine) {
    const QString text = "abcdef\nab\nabcdef\nabcdef\nabcdef";
    start(text, caretsAt({0}));
    // Goes from column 3 of the first line to column 5 of the last, whose text starts at 24.
    drag(pointAt(3), pointAt(24 + 5), Qt::AltModifier);
    const std::vector<Range> ranges = carets();
    ASSERT_EQ(ranges.size(), 5u);
    const std::int64_t lineStarts[] = {0, 7, 10, 17, 24};
    for (std::size_t line = 0; line < 5; ++line) {
        if (line == 1) { // shorter than the left edge: a caret at the end of its text
            EXPECT_EQ(ranges[line], Range(9, 0));
        } else {
            EXPECT_EQ(ranges[line].location, lineStarts[line] + 3) << line;
        }
    }
    // The release never reached the text view: the block stays.
    EXPECT_EQ(carets(), ranges);
    EXPECT_EQ(view->selectionAffinity(), SelectionAffinity::Downstream);
}

TEST_F(MultiCursorMouse, ControlAltDragIsTheSecondRectangleBinding) {
    start("abcdef\nabcdef", caretsAt({0}));
    drag(pointAt(1), pointAt(7 + 4), Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(carets().size(), 2u);
}

TEST_F(MultiCursorMouse, AltClickWithoutADragKeepsTheFirstSelectedRange) {
    start("hello world", {Range(1, 2), Range(6, 0), Range(9, 0)});
    click(pointAt(4), Qt::AltModifier);
    // A press and release without a move collapse the set to its first entry and leave multi-caret
    // mode; the clicked offset 4 plays no part.
    EXPECT_FALSE(view->storedMultiCursorSelectedRanges());
    EXPECT_EQ(carets(), std::vector<Range>{Range(1, 2)});
}

TEST_F(MultiCursorMouse, APlainClickClearsTheGestureAndPlacesTheCaret) {
    start("hello world", caretsAt({0}));
    click(pointAt(6), Qt::ControlModifier);
    ASSERT_TRUE(view->optionDrag());
    send(QEvent::MouseButtonPress, pointAt(2), Qt::NoModifier);
    // The press alone must drop the drag state, before the release arrives.
    EXPECT_FALSE(view->optionDrag());
    send(QEvent::MouseButtonRelease, pointAt(2), Qt::NoModifier);
    EXPECT_EQ(carets(), caretsAt({2}));
}
