/*
 * Runs the movement and selection commands of the multi-caret view, first from a table of cases
 * and then in tests for sequences, paging, delegate calls and key events. A table row goes through
 * one parameterised test: start sets text and ranges, the command is called through a member
 * pointer, and the resulting set is compared. The later tests either call commands directly or
 * send key events to the view, which also covers the path from key to command. Expected sets are
 * compared in stored order, which is not always text order.
 */
#include "MultiCursorFixture.h"
#include "platform/text/TextViewDelegate.h"

#include <QKeyEvent>

using namespace quillmar;
using namespace quillmar::test;

namespace {

using Command = void (MultiCursorTextView::*)();

// One row of the table: the ranges in before are put on text, command runs once, and after must
// match in both content and order.
struct MoveCase {
    // Becomes part of the generated test name, so it must be unique in the table and use only
    // letters, digits and underscores.
    const char* name;
    QString text;
    // The order matters, since some commands pick the first or last stored entry: caretsAt({10,
    // 3}) is not the same input as caretsAt({3, 10}).
    std::vector<Range> before;
    Command command;
    // Its size also states the expected mode, because a single remaining range means that
    // multi-caret mode has ended.
    std::vector<Range> after;
};

// Three lines of five characters: line starts 0, 6 and 12, text length 17.
const QString Lines = QStringLiteral("abcde\nfghij\nklmno");

// Must stay below Lines, which the rows copy during initialisation. Carets that meet become one:
// from 8 and 12, both paragraph moves land on 6. Vertical moves drop a caret that has no line to
// go to, so moving up from 2 and 14 leaves just 8. An extended range swallows a caret inside it,
// but ranges that merely touch stay apart, as Range(2, 4) and Range(6, 1) do at offset 6.
// Extending to the document end starts at the first stored entry, so 10 and 3 give Range(10, 7),
// the rest of the 17 characters.
const MoveCase moveCases[] = {
    {"LeftStopsAtTheStart", "hello world", caretsAt({0, 5}), &MultiCursorTextView::moveLeft,
     caretsAt({0, 4})},
    {"LeftCollapsesSelectionsToTheirStart",
     "hello world",
     {Range(1, 3), Range(6, 2)},
     &MultiCursorTextView::moveLeft,
     caretsAt({1, 6})},
    {"LeftKeepsNeighboursApart", "hello", caretsAt({3, 4}), &MultiCursorTextView::moveLeft,
     caretsAt({2, 3})},
    {"RightMergesCaretsAtTheEnd", "abcd", caretsAt({3, 4}), &MultiCursorTextView::moveRight,
     caretsAt({4})},
    {"BackwardIsLeft", "hello", caretsAt({2, 4}), &MultiCursorTextView::moveBackward,
     caretsAt({1, 3})},
    {"WordLeftDropsACaretWithNoWordBefore", "one two", caretsAt({0, 5}),
     &MultiCursorTextView::moveWordLeft, caretsAt({4})},
    {"WordRightGoesToWordEnds", "one two three", caretsAt({1, 5}),
     &MultiCursorTextView::moveWordRight, caretsAt({3, 7})},
    {"WordRightFromAWordEndTakesTheNextWord", "one two three", caretsAt({3, 8}),
     &MultiCursorTextView::moveWordForward, caretsAt({7, 13})},
    {"ParagraphStartFromAParagraphStartGoesUp", Lines, caretsAt({8, 12}),
     &MultiCursorTextView::moveToBeginningOfParagraph, caretsAt({6})},
    {"ParagraphEnds", Lines, caretsAt({1, 8}), &MultiCursorTextView::moveToEndOfParagraph,
     caretsAt({5, 11})},
    {"UpDropsTheCaretOnTheFirstLine", Lines, caretsAt({2, 14}), &MultiCursorTextView::moveUp,
     caretsAt({8})},
    {"DownDropsTheCaretOnTheLastLine", Lines, caretsAt({2, 14}), &MultiCursorTextView::moveDown,
     caretsAt({8})},
    {"DownMovesEveryCaret", Lines, caretsAt({1, 7}), &MultiCursorTextView::moveDown,
     caretsAt({7, 13})},
    {"BeginningOfLineFromALineStartGoesToTheLineAbove", Lines, caretsAt({6, 14}),
     &MultiCursorTextView::moveToBeginningOfLine, caretsAt({0, 12})},
    {"EndOfLine", Lines, caretsAt({1, 8}), &MultiCursorTextView::moveToEndOfLine,
     caretsAt({5, 11})},
    {"EndOfLineOnTheLastLineReachesTheEndOfText", Lines, caretsAt({2, 13}),
     &MultiCursorTextView::moveToEndOfLine, caretsAt({5, 17})},
    {"EndOfLineAtTheEndOfTextStays", Lines, caretsAt({2, 17}),
     &MultiCursorTextView::moveToRightEndOfLine, caretsAt({5, 17})},
    {"ExtendingRightTakesInACaretInside",
     "hello world",
     {Range(2, 4), Range(4, 0)},
     &MultiCursorTextView::moveRightAndModifySelection,
     {Range(2, 5)}},
    {"TouchingRangesStayApart",
     "hello world",
     {Range(2, 3), Range(6, 0)},
     &MultiCursorTextView::moveRightAndModifySelection,
     {Range(2, 4), Range(6, 1)}},
    {"ExtendingLeftGrowsTheStart",
     "hello world",
     {Range(2, 2), Range(7, 2)},
     &MultiCursorTextView::moveLeftAndModifySelection,
     {Range(1, 3), Range(6, 3)}},
    {"ExtendingByWords",
     "one two three",
     caretsAt({1, 5}),
     &MultiCursorTextView::moveWordRightAndModifySelection,
     {Range(1, 2), Range(5, 2)}},
    {"ExtendingBackByWords",
     "one two three",
     caretsAt({2, 6}),
     &MultiCursorTextView::moveWordLeftAndModifySelection,
     {Range(0, 2), Range(4, 2)}},
    {"ExtendingToParagraphEnds",
     Lines,
     caretsAt({1, 8}),
     &MultiCursorTextView::moveToEndOfParagraphAndModifySelection,
     {Range(1, 4), Range(8, 3)}},
    {"ExtendingDown",
     Lines,
     caretsAt({1, 7}),
     &MultiCursorTextView::moveDownAndModifySelection,
     {Range(1, 6), Range(7, 6)}},
    {"ExtendingUpDropsTheFirstLine",
     Lines,
     caretsAt({1, 14}),
     &MultiCursorTextView::moveUpAndModifySelection,
     {Range(8, 6)}},
    {"ExtendingToLineStarts",
     Lines,
     caretsAt({3, 9}),
     &MultiCursorTextView::moveToBeginningOfLineAndModifySelection,
     {Range(0, 3), Range(6, 3)}},
    {"ExtendingToLineEnds",
     Lines,
     caretsAt({3, 9}),
     &MultiCursorTextView::moveToEndOfLineAndModifySelection,
     {Range(3, 2), Range(9, 2)}},
    {"ExtendingToTheEndOfTheDocumentFromTheFirstStoredEntry",
     Lines,
     caretsAt({10, 3}),
     &MultiCursorTextView::moveToEndOfDocumentAndModifySelection,
     {Range(10, 7)}},
    {"ExtendingToTheStartOfTheDocumentToTheLastStoredEntry",
     Lines,
     {Range(10, 2), Range(3, 1)},
     &MultiCursorTextView::moveToBeginningOfDocumentAndModifySelection,
     {Range(0, 4)}},
    {"DocumentMovesEndMultiCaretMode", Lines, caretsAt({3, 9}),
     &MultiCursorTextView::moveToBeginningOfDocument, caretsAt({0})},
};

// Combines the fixture's view with a table row, so each row gets a freshly constructed fixture.
class MultiCursorMove : public MultiCursorFixture, public testing::WithParamInterface<MoveCase> {};

} // namespace

TEST_P(MultiCursorMove, MovesEveryCaret) {
    const MoveCase& c = GetParam();
    start(c.text, c.before);
    (view.get()->*c.command)();
    EXPECT_EQ(carets(), c.after);
    // The stored set exists only while there is more than one range; otherwise the text view's own
    // selection is the whole state.
    EXPECT_EQ(view->storedMultiCursorSelectedRanges().has_value(), c.after.size() > 1);
    EXPECT_EQ(text(), c.text);
}

// The name function replaces the default numeric suffix, so a failing row can be found by its
// name.
INSTANTIATE_TEST_SUITE_P(Commands, MultiCursorMove, testing::ValuesIn(moveCases),
                         [](const auto& info) { return std::string(info.param.name); });

using MultiCursorMovement = MultiCursorFixture;

TEST_F(MultiCursorMovement, ExtendingRightThenLeftGrowsBothEnds) {
    start("hello world", caretsAt({2, 7}));
    view->moveRightAndModifySelection();
    view->moveRightAndModifySelection();
    view->moveLeftAndModifySelection();
    // Two steps right give Range(2, 2) and Range(7, 2). The step left then moves the starts to 1
    // and 6 instead of shrinking the ends, so these commands keep no anchor from one call to the
    // next.
    EXPECT_EQ(carets(), (std::vector<Range>{Range(1, 3), Range(6, 3)}));
}

TEST_F(MultiCursorMovement, WithOneCaretCommandsAreTheStandardOnes) {
    start("one two three", caretsAt({5}));
    view->moveWordRight(); // the standard word-forward move
    EXPECT_EQ(carets(), caretsAt({7}));
    view->moveLeftAndModifySelection();
    // Extending left from 7 selects the character at 6, and the plain move left then collapses to
    // that start.
    EXPECT_EQ(carets(), std::vector<Range>{Range(6, 1)});
    view->moveLeft();
    EXPECT_EQ(carets(), caretsAt({6}));
}

TEST_F(MultiCursorMovement, PageExtensionsReachDownAndScroll) {
    QString text;
    // The number is padded to two digits, so each line takes exactly 8 characters with its line
    // break and offset 8 is the start of the second line.
    for (int line = 0; line < 60; ++line)
        text += QStringLiteral("line %1\n").arg(line, 2, 10, QChar(u'0'));
    start(text, caretsAt({0, 8}));
    view->pageDownAndModifySelection();
    const std::vector<Range> ranges = carets();
    ASSERT_EQ(ranges.size(), 1u); // the two selections meet
    EXPECT_EQ(ranges.front().location, 0);
    // More than ten lines of 8 characters must be covered, which shows a real page step without
    // tying the test to an exact view height.
    EXPECT_GT(ranges.front().end(), 8 * 10);
    EXPECT_GT(view->documentVisibleRect().top(), 0);
}

TEST_F(MultiCursorMovement, CharacterMovesTellTheDelegate) {
    struct Counter : TextViewDelegate {
        int changes = 0;
        void textViewDidChangeSelection(TextView*) override { ++changes; }
    } counter;
    start("hello world", caretsAt({0, 2, 5}));
    // Set after start, so the selection changes made during setup are not counted.
    view->setDelegate(&counter);
    view->moveRight();
    // Once through the selection change of the text view, once directly.
    EXPECT_EQ(counter.changes, 2);
    // The counter is a local and the view belongs to the fixture, so the view must let go of it
    // before the test returns.
    view->setDelegate(nullptr);
}

TEST_F(MultiCursorMovement, ControlShiftArrowsBuildAColumnOfCarets) {
    start("abcde\nfghij\nklmno\npqrst\nuvwxy", caretsAt({26}));
    const auto press = [&](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier | Qt::ShiftModifier);
        QApplication::sendEvent(view.get(), &event);
    };
    press(Qt::Key_Up);
    // The new caret is appended, not sorted in: 26 is column 2 of the last line, and 20 and 14 are
    // the same column one and two lines up.
    EXPECT_EQ(carets(), caretsAt({26, 20}));
    press(Qt::Key_Up);
    EXPECT_EQ(carets(), caretsAt({26, 20, 14}));
    // Offset 2 is on the first line, so there is no location above it and the result is empty.
    EXPECT_FALSE(view->caretLocationAbove(2));
    // On the first line the event goes to the standard key handling.
    start("abcde\nfghij", caretsAt({2}));
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    // A false result means that the event was not used and no caret was added.
    EXPECT_FALSE(view->addCaretForArrowKey(event));
}

TEST_F(MultiCursorMovement, ControlShiftDownPastAShortLastLineAddsACaretAtTheEnd) {
    start("abcdefgh\nab", caretsAt({7}));
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(view->addCaretForArrowKey(event));
    // Column 7 does not exist in the last line, which starts at 9 and holds two characters, so the
    // caret goes to the text length, 11.
    EXPECT_EQ(carets(), caretsAt({7, 11}));
    QKeyEvent withAlt(QEvent::KeyPress, Qt::Key_Down,
                      Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_FALSE(view->addCaretForArrowKey(withAlt));
}

TEST_F(MultiCursorMovement, KeysReachEveryCaret) {
    start("abc\ndef\nghi", caretsAt({1}));
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(view.get(), &event);
    };
    press(Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    press(Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    press(Qt::Key_X, Qt::NoModifier, "x");
    // The carets at 1, 5 and 9 each receive the letter, and every insertion shifts the later ones
    // by one.
    EXPECT_EQ(text(), "axbc\ndxef\ngxhi");
    press(Qt::Key_Backspace, Qt::NoModifier);
    press(Qt::Key_Right, Qt::NoModifier);
    // Backspace brings the carets back to 1, 5 and 9; the right arrow then moves each one on by
    // one.
    EXPECT_EQ(carets(), caretsAt({2, 6, 10}));
    press(Qt::Key_Escape, Qt::NoModifier);
    // Escape keeps the entry stored last, here the caret added by the second Ctrl+Shift+Down.
    EXPECT_EQ(carets(), caretsAt({10}));
    QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_Up,
                       Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(view.get(), &shortcut);
    // In Qt, accepting the override makes the key arrive as a normal key press instead of
    // triggering a shortcut bound to the same keys.
    EXPECT_TRUE(shortcut.isAccepted());
}
