/*
 * Tests the state that the multi-caret view keeps beside the selection of its base text view,
 * along with the drawing, blinking and range helpers built on it. A set of several ranges is
 * stored separately, while the base view holds what it can represent and its own insertion point
 * turns transparent. When one range is left, the stored set goes away and the real colour returns.
 * Several tests therefore check both sides after a change. The blink tests also write to the
 * shared user defaults, which have to be set before the timer is scheduled.
 */
#include "MultiCursorFixture.h"

#include <QImage>
#include <QPainter>

using namespace quillmar;
using namespace quillmar::test;

namespace {

// Overrides the hook that sees a proposed caret set before it is stored. A location below 4 is
// raised to 4 and the length is kept, so a caret at 1 becomes one at 4 and a caret at 6 stays
// where it is.
class OutsideSelectionHook : public MultiCursorTextView {
public:
    using MultiCursorTextView::MultiCursorTextView;
    // Keeps carets out of the first four characters, as a view hiding text would.
    std::vector<Range> adjustedCursorRanges(const std::vector<Range>& proposed,
                                            const std::vector<Range>&) override {
        std::vector<Range> result;
        for (const Range range : proposed)
            result.emplace_back(std::max<std::int64_t>(range.location, 4), range.length);
        return result;
    }
};

} // namespace

using MultiCursorCaretSet = MultiCursorFixture;

TEST_F(MultiCursorCaretSet, KeepsCaretsBesideTheTextViewSelection) {
    view->setInsertionPointColor(Qt::red);
    start("hello world", caretsAt({2, 5, 9}));
    ASSERT_TRUE(view->storedMultiCursorSelectedRanges());
    EXPECT_EQ(carets(), caretsAt({2, 5, 9}));
    // The text view keeps what it can: one of the empty ranges.
    EXPECT_EQ(view->selectedRanges(), caretsAt({2}));
    // The base view must not draw a caret of its own on top of the set, so its colour is
    // transparent while caretColor still gives the real one.
    EXPECT_EQ(view->insertionPointColor(), QColor(Qt::transparent));
    EXPECT_EQ(view->caretColor(), QColor(Qt::red));
    EXPECT_EQ(view->caretRects().size(), 3u);
}

TEST_F(MultiCursorCaretSet, OneRangeEndsMultiCaretModeAndBringsTheColourBack) {
    view->setInsertionPointColor(Qt::red);
    start("hello world", caretsAt({2, 5}));
    // Through the base view too, as the theme code sets it: takes effect when the mode ends.
    static_cast<TextView&>(*view).setInsertionPointColor(Qt::blue);
    // A colour set during multi-caret mode is remembered but not shown, or the base view's caret
    // would appear beside the drawn ones.
    EXPECT_EQ(view->insertionPointColor(), QColor(Qt::transparent));
    view->applyCursorRanges({Range(3, 2)});
    EXPECT_FALSE(view->storedMultiCursorSelectedRanges());
    EXPECT_EQ(view->selectedRanges(), std::vector<Range>{Range(3, 2)});
    EXPECT_EQ(view->insertionPointColor(), QColor(Qt::blue));
    // With a single range the base view draws the caret again, so there is nothing left for this
    // view to draw.
    EXPECT_TRUE(view->caretRects().empty());
}

TEST_F(MultiCursorCaretSet, AnEmptyListKeepsTheFirstSelectedRange) {
    start("hello world", {Range(1, 2), Range(6, 3)});
    view->applyCursorRanges({});
    EXPECT_FALSE(view->storedMultiCursorSelectedRanges());
    // An empty list cannot be a selection, so the first of the two ranges survives.
    EXPECT_EQ(view->selectedRanges(), std::vector<Range>{Range(1, 2)});
}

TEST_F(MultiCursorCaretSet, OutsideSelectionsReplaceTheCaretSet) {
    start("hello world", caretsAt({1, 4, 8}));
    view->setSelectedRanges({Range(0, 2), Range(6, 2)});
    // A selection set from outside wins over the stored carets; none of 1, 4 and 8 is kept.
    EXPECT_EQ(view->storedMultiCursorSelectedRanges(),
              (std::vector<Range>{Range(0, 2), Range(6, 2)}));
    view->setSelectedRange(Range(3, 0));
    EXPECT_FALSE(view->storedMultiCursorSelectedRanges());
    EXPECT_EQ(carets(), caretsAt({3}));
}

TEST_F(MultiCursorCaretSet, MarkedTextKeepsTheTextViewSelection) {
    start("hello world", caretsAt({0}));
    view->setMarkedText("x", Range(1, 0), Range::notFound());
    const std::vector<Range> before = view->selectedRanges();
    view->applyCursorRanges(caretsAt({3, 7}));
    EXPECT_EQ(view->storedMultiCursorSelectedRanges(), caretsAt({3, 7}));
    // During a composition the base selection belongs to the marked text, so the new set is stored
    // without touching it.
    EXPECT_EQ(view->selectedRanges(), before);
}

TEST_F(MultiCursorCaretSet, TheAdjustmentHookSeesEveryNewSetAndOutsideSelection) {
    // Declared in this order so that the hook view is destroyed before the container and layout
    // manager it uses.
    LayoutManager manager;
    TextContainer hookContainer{QSizeF(400, TextContainer::UnlimitedHeight)};
    manager.addTextContainer(&hookContainer);
    manager.setTextStorage(std::make_shared<PlainTextStorage>());
    OutsideSelectionHook hook(&hookContainer);
    hook.setString("hello world");
    hook.applyCursorRanges(caretsAt({1, 6}));
    EXPECT_EQ(hook.multiCursorSelectedRanges(), caretsAt({4, 6}));
    hook.setSelectedRange(Range(2, 0));
    EXPECT_EQ(hook.multiCursorSelectedRanges(), caretsAt({4}));
}

TEST_F(MultiCursorCaretSet, BlinkPeriodComesFromTheUserDefaults) {
    start("hello world", caretsAt({1, 6}));
    EXPECT_EQ(view->timer().interval(), 560);
    ASSERT_TRUE(UserDefaults::standard()->setObject("NSTextInsertionPointBlinkPeriodOn", 0.5));
    ASSERT_TRUE(UserDefaults::standard()->setObject("NSTextInsertionPointBlinkPeriodOff", 0.0));
    view->scheduleCaretBlink(false);
    // With false the period comes from the "On" key, and 0.5 seconds become 500 milliseconds.
    EXPECT_EQ(view->timer().interval(), 500);
    view->scheduleCaretBlink(true);
    // With true the "Off" key is read; its value of zero is not used as an interval, and the
    // default of 560 applies.
    EXPECT_EQ(view->timer().interval(), 560);
}

TEST_F(MultiCursorCaretSet, CaretsBlinkOnlyInMultiCaretMode) {
    // Periods of 10 milliseconds keep the waits short, and they must be in place before start
    // schedules the first blink.
    ASSERT_TRUE(UserDefaults::standard()->setObject("NSTextInsertionPointBlinkPeriodOn", 0.01));
    ASSERT_TRUE(UserDefaults::standard()->setObject("NSTextInsertionPointBlinkPeriodOff", 0.01));
    start("hello world", caretsAt({1, 6}));
    EXPECT_TRUE(view->caretVisible());
    EXPECT_TRUE(waitUntil([&] { return !view->caretVisible(); }));
    EXPECT_TRUE(waitUntil([&] { return view->caretVisible(); }));
    view->applyCursorRanges(caretsAt({2}));
    // The next fire ends the chain.
    EXPECT_TRUE(waitUntil([&] { return !view->timer().isActive(); }));
}

TEST_F(MultiCursorCaretSet, DrawsEveryCaretInTheRealColour) {
    view->setInsertionPointColor(QColor(255, 0, 0));
    start("hello world", caretsAt({1, 6}));
    // The image has the size of the view, so view coordinates can be used directly as pixel
    // positions.
    QImage image(view->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view->drawRect(painter, QRectF(QPointF(0, 0), view->size()));
    // Painting has to be finished before the pixels are read.
    painter.end();
    for (const QRectF& rect : view->caretRects()) {
        // Truncating x gives the pixel column in which the caret starts, and the vertical centre
        // keeps clear of its ends.
        const QPoint inside(int(rect.x()), int(rect.center().y()));
        EXPECT_EQ(image.pixelColor(inside), QColor(255, 0, 0));
        // One point wide.
        EXPECT_NE(image.pixelColor(inside + QPoint(1, 0)), QColor(255, 0, 0));
    }
}

TEST_F(MultiCursorCaretSet, ExtendsRangesToUnitBoundaries) {
    view->setString("one two\nthree");
    struct Case {
        Range range;
        EnumerationUnit unit;
        bool forward;
        Range expected;
    };
    // A position already on a boundary moves on to the next one: backward from 4, the start of
    // "two", reaches 0, and forward from 3, the end of "one", reaches 7. At either end of the text
    // the range stays as it is. Going forward, a paragraph ends before its line break, so 2
    // extends to 7; going backward from 8, the break is included in Range(0, 8).
    const Case cases[] = {
        {Range(5, 0), EnumerationUnit::Words, false, Range(4, 1)},
        {Range(4, 0), EnumerationUnit::Words, false, Range(0, 4)},
        {Range(0, 0), EnumerationUnit::Words, false, Range(0, 0)},
        {Range(1, 0), EnumerationUnit::Words, true, Range(1, 2)},
        {Range(3, 0), EnumerationUnit::Words, true, Range(3, 4)},
        {Range(13, 0), EnumerationUnit::Words, true, Range(13, 0)},
        {Range(10, 0), EnumerationUnit::Paragraphs, false, Range(8, 2)},
        {Range(8, 0), EnumerationUnit::Paragraphs, false, Range(0, 8)},
        {Range(2, 0), EnumerationUnit::Paragraphs, true, Range(2, 5)},
        {Range(2, 1), EnumerationUnit::ComposedCharacterSequences, true, Range(2, 2)},
    };
    for (const Case& c : cases) {
        const Range result = c.forward ? view->rangeExtendedForward(c.range, c.unit)
                                       : view->rangeExtendedBackward(c.range, c.unit);
        EXPECT_EQ(result, c.expected) << c.range.location << "," << c.range.length;
    }
}

TEST_F(MultiCursorCaretSet, RemovesOnlyAdjacentDuplicates) {
    EXPECT_EQ(MultiCursorTextView::removeAdjacentDuplicates(caretsAt({2, 2, 5, 2})),
              caretsAt({2, 5, 2}));
    EXPECT_EQ(MultiCursorTextView::removeAdjacentDuplicates(std::vector<std::int64_t>{1, 1, 3}),
              (std::vector<std::int64_t>{1, 3}));
}

TEST_F(MultiCursorCaretSet, ReplaceTextGoesThroughTheEditingProtocol) {
    view->setString("hello");
    view->setEditable(false);
    // A view that is not editable refuses the change and reports it through the result.
    EXPECT_FALSE(view->replaceText(Range(0, 1), "j"));
    view->setEditable(true);
    EXPECT_TRUE(view->replaceText(Range(0, 1), "j"));
    EXPECT_EQ(text(), "jello");
    view->undo();
    EXPECT_EQ(text(), "hello");
}

TEST_F(MultiCursorCaretSet, WordUnitsSkipSpacesPunctuationAndEmoji) {
    view->setString("a " + QString::fromUcs4(U"\U0001F600") + ", b");
    // The emoji takes two UTF-16 units, so "b" is at 6 and the range from 1 to its end has length
    // 6.
    EXPECT_EQ(view->rangeExtendedForward(Range(1, 0), EnumerationUnit::Words), Range(1, 6));
    EXPECT_EQ(view->rangeExtendedBackward(Range(6, 0), EnumerationUnit::Words), Range(0, 6));
}

TEST_F(MultiCursorCaretSet, EditsFromOutsideCarryTheCaretSetAlong) {
    start("one two three", {Range(0, 0), Range(4, 3), Range(13, 0)});
    // A rewrite made through the editing protocol, as a hosted widget makes it.
    ASSERT_TRUE(view->replaceCharacters(Range(0, 3), QStringLiteral("first")));
    // Replacing 3 characters with 5 shifts the later entries by 2, while the caret at the start of
    // the edit stays at 0.
    EXPECT_EQ(carets(), (std::vector<Range>{Range(0, 0), Range(6, 3), Range(15, 0)}));
    EXPECT_EQ(view->selectedRanges(), std::vector<Range>{Range(6, 3)})
        << "the text view's selection agrees with the caret set";
    ASSERT_TRUE(view->replaceCharacters(Range(5, 0), QStringLiteral(">")));
    EXPECT_EQ(carets(), (std::vector<Range>{Range(0, 0), Range(7, 3), Range(16, 0)}));
    // An edit that swallows all but one entry ends multi-caret mode and shows the caret again.
    view->setInsertionPointColor(Qt::red);
    ASSERT_TRUE(view->replaceCharacters(Range(0, 16), QString()));
    // Deleting all 16 characters moves the three entries to 0, where they become one.
    EXPECT_FALSE(view->storedMultiCursorSelectedRanges());
    EXPECT_EQ(view->insertionPointColor(), QColor(Qt::red));
    EXPECT_EQ(view->selectedRanges(), caretsAt({0}));
}

TEST_F(MultiCursorCaretSet, IndentIsReachableByName) {
    start("ab\ncd\nef", caretsAt({1, 7}));
    EXPECT_TRUE(view->doCommand(QStringLiteral("indent")));
    EXPECT_EQ(text(), QStringLiteral("    ab\ncd\n    ef"));
    // Only lines that hold a caret are indented. The first caret moves by its own 4 spaces, the
    // second by both indents: 7 + 8 = 15.
    EXPECT_EQ(carets(), caretsAt({5, 15}));
}
