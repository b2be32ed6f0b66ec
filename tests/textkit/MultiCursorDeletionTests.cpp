/*
 * Checks the delete commands of the multi-caret view. Most cases are rows of a table that one
 * parameterized test runs: it sets text and carets, calls the command, compares both, then undoes
 * once and expects the start again. The tests after it cover what a row cannot express, such as a
 * delegate that refuses a change.
 */
#include "MultiCursorFixture.h"
#include "platform/text/TextViewDelegate.h"

using namespace quillmar;
using namespace quillmar::test;

namespace {

using Command = void (MultiCursorTextView::*)();

// A Range is a location and a length, and a caret is a Range of length 0. The locations in after
// count in the text left by the command, so each caret has moved back by what was deleted before
// it.
struct DeleteCase {
    const char* name;
    QString text;
    std::vector<Range> before;
    Command command;
    QString expectedText;
    std::vector<Range> after;
};

// WordBackwardToWordStarts deletes 0..3 and 6..9 of "hello world": the second caret goes from 9 to
// 6 with its own word part and to 3 with the one before. In OverlappingSelectionsJoin, 1..4 and
// 2..6 become 1..6, five characters, so the caret at 7 lands at 2. Carets that end at the same
// place become one, as 4 and 5 do in BackwardCaretsMeet.
const DeleteCase deleteCases[] = {
    {"BackwardAtZeroLeaves", "abcdef", caretsAt({0, 4}), &MultiCursorTextView::deleteBackward,
     "abcef", caretsAt({3})},
    {"BackwardCaretsMeet", "abcdef", caretsAt({4, 5}), &MultiCursorTextView::deleteBackward, "abcf",
     caretsAt({3})},
    {"BackwardAtEveryCaret", "abcdef", caretsAt({2, 5}), &MultiCursorTextView::deleteBackward,
     "acdf", caretsAt({1, 3})},
    {"ForwardAtTheEndLeaves", "abcdef", caretsAt({4, 6}), &MultiCursorTextView::deleteForward,
     "abcdf", caretsAt({4})},
    {"ForwardInUnsortedOrder", "abcdef", caretsAt({4, 1}), &MultiCursorTextView::deleteForward,
     "acdf", caretsAt({1, 3})},
    {"DeleteTakesSelectionsOnly",
     "abcdef",
     {Range(1, 2), Range(4, 0)},
     &MultiCursorTextView::deleteSelection,
     "adef",
     caretsAt({1, 2})},
    {"DeleteDropsACaretAtTheEnd",
     "abcdef",
     {Range(1, 2), Range(6, 0)},
     &MultiCursorTextView::deleteSelection,
     "adef",
     caretsAt({1})},
    {"OverlappingSelectionsJoin",
     "abcdefgh",
     {Range(1, 3), Range(2, 4), Range(7, 0)},
     &MultiCursorTextView::deleteSelection,
     "agh",
     caretsAt({1, 2})},
    {"WordBackwardToWordStarts", "hello world", caretsAt({3, 9}),
     &MultiCursorTextView::deleteWordBackward, "lo ld", caretsAt({0, 3})},
    {"WordForwardToWordEnds", "hello world", caretsAt({1, 7}),
     &MultiCursorTextView::deleteWordForward, "h w", caretsAt({1, 3})},
    {"ToEndOfParagraph", "abc\ndef", caretsAt({1, 5}), &MultiCursorTextView::deleteToEndOfParagraph,
     "a\nd", caretsAt({1, 3})},
    {"ToBeginningOfParagraph", "abc\ndef", caretsAt({2, 6}),
     &MultiCursorTextView::deleteToBeginningOfParagraph, "c\nf", caretsAt({0, 2})},
    {"ToBeginningOfLine", "abcd\nefgh", caretsAt({2, 7}),
     &MultiCursorTextView::deleteToBeginningOfLine, "cd\ngh", caretsAt({0, 3})},
    {"ToEndOfLine", "abcd\nefgh", caretsAt({2, 7}), &MultiCursorTextView::deleteToEndOfLine,
     "ab\nef", caretsAt({2, 5})},
};

class MultiCursorDelete : public MultiCursorFixture,
                          public testing::WithParamInterface<DeleteCase> {};

} // namespace

TEST_P(MultiCursorDelete, DeletesAtEveryCaretAsOneUndoStep) {
    const DeleteCase& c = GetParam();
    start(c.text, c.before);
    (view.get()->*c.command)();
    EXPECT_EQ(text(), c.expectedText);
    EXPECT_EQ(carets(), c.after);
    view->undo();
    EXPECT_EQ(text(), c.text);
    // Compared in the listed order: the carets 4, 1 must come back unsorted, and those that merged
    // or left must return.
    EXPECT_EQ(carets(), c.before);
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Commands, MultiCursorDelete, testing::ValuesIn(deleteCases),
                         [](const auto& info) { return std::string(info.param.name); });

using MultiCursorDeletion = MultiCursorFixture;

TEST_F(MultiCursorDeletion, DecomposingStripsTheLastMark) {
    // The accented letter is one character at 3. The first caret leaves a plain "e" there and
    // stays at 4; the second deletes the last letter and goes from 6 to 5.
    start(QStringLiteral("caf\u00e9 e"), caretsAt({4, 6}));
    view->deleteBackwardByDecomposingPreviousCharacter();
    EXPECT_EQ(text(), "cafe ");
    EXPECT_EQ(carets(), caretsAt({4, 5}));
    view->undo();
    EXPECT_EQ(text(), QStringLiteral("caf\u00e9 e"));
}

TEST_F(MultiCursorDeletion, DecomposingNeverSplitsASurrogatePair) {
    const QString face = QString::fromUcs4(U"\U0001F600");
    // The face takes two UTF-16 units, 1 and 2, so the caret at 3 must remove both, while the one
    // at 4 removes the "b".
    start("a" + face + "b", caretsAt({3, 4}));
    view->deleteBackwardByDecomposingPreviousCharacter();
    EXPECT_EQ(text(), "a");
}

TEST_F(MultiCursorDeletion, ARefusedDeletionMovesNothingAfterIt) {
    struct RefuseFirst : TextViewDelegate {
        bool textViewShouldChangeText(TextView*, Range range, const QString*) override {
            return range.location != 0;
        }
    } refuse;
    // The selection at 0 is refused and the caret at 5 deletes the "e". That caret ends at 4, not
    // 2, as the two refused characters are still there; the refused selection shrinks to a caret
    // at 0.
    start("abcdef", {Range(0, 2), Range(5, 0)});
    view->setDelegate(&refuse);
    view->deleteBackward();
    // The delegate is a local of this test, while the view lives on until TearDown().
    view->setDelegate(nullptr);
    EXPECT_EQ(text(), "abcdf");
    EXPECT_EQ(carets(), caretsAt({0, 4}));
}

TEST_F(MultiCursorDeletion, WithOneCaretTheStandardCommandRuns) {
    start("abc", caretsAt({2}));
    view->deleteBackward();
    EXPECT_EQ(text(), "ac");
    EXPECT_EQ(carets(), caretsAt({1}));
}
