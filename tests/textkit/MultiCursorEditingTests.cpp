/*
 * Checks typing, line breaks, tabs, indenting and word commands at several carets, and how carets
 * follow an edit. A table feeds one parameterized test that runs a command, compares text and
 * carets, and undoes it in one step. The tests after it cover stored caret order, refused changes,
 * grouped commands, and caret mapping called directly with numbers.
 */
#include "MultiCursorFixture.h"
#include "platform/text/TextViewDelegate.h"

using namespace quillmar;
using namespace quillmar::test;

namespace {

using Command = void (MultiCursorTextView::*)();

// The locations in after count in the edited text, so a caret moves by its own insertion and by
// those before it: in NewlineAtEveryCaret, 1 becomes 2 and 4 becomes 6.
struct EditCase {
    const char* name;
    QString text;
    std::vector<Range> before;
    Command command;
    QString expectedText;
    std::vector<Range> after;
};

void typeX(MultiCursorTextView& view) {
    view.insertText(QStringLiteral("x"));
}

// BacktabRemovesOneLevel takes four spaces from the first and last lines and leaves the line with
// three spaces and the one with a tab alone, so the carets at 12 and 15 move back by 4 and the one
// at 20 by 8. In IndentEveryLineOfASelection the selection 0..3 touches two lines: its start moves
// by 4 and its end by 8, which gives 4..11, while the caret at 7 has three indents before it and
// lands at 19.
const EditCase editCases[] = {
    {"NewlineAtEveryCaret", "abcdef", caretsAt({1, 4}), &MultiCursorTextView::insertNewline,
     "a\nbcd\nef", caretsAt({2, 6})},
    {"LineBreakIsALineFeed", "abcdef", caretsAt({1, 4}), &MultiCursorTextView::insertLineBreak,
     "a\nbcd\nef", caretsAt({2, 6})},
    {"ParagraphSeparatorIsALineFeed", "abcdef", caretsAt({1, 4}),
     &MultiCursorTextView::insertParagraphSeparator, "a\nbcd\nef", caretsAt({2, 6})},
    {"ContainerBreakIsANewline", "abcdef", caretsAt({1, 4}),
     &MultiCursorTextView::insertContainerBreak, "a\nbcd\nef", caretsAt({2, 6})},
    {"SingleQuote", "ab", caretsAt({0, 2}),
     &MultiCursorTextView::insertSingleQuoteIgnoringSubstitution, "'ab'", caretsAt({1, 4})},
    {"DoubleQuote", "ab", caretsAt({0, 2}),
     &MultiCursorTextView::insertDoubleQuoteIgnoringSubstitution, "\"ab\"", caretsAt({1, 4})},
    {"TabIsFourSpaces", "ab", caretsAt({1, 2}), &MultiCursorTextView::insertTab, "a    b    ",
     caretsAt({5, 10})},
    {"TabIgnoringFieldEditor", "ab", caretsAt({1, 2}),
     &MultiCursorTextView::insertTabIgnoringFieldEditor, "a    b    ", caretsAt({5, 10})},
    {"OneTabWithOneCaretIsFourSpacesToo", "ab", caretsAt({1}), &MultiCursorTextView::insertTab,
     "a    b", caretsAt({5})},
    {"BacktabRemovesOneLevel", "      a\n   b\n\tc\n    d", caretsAt({7, 12, 15, 20}),
     &MultiCursorTextView::insertBacktab, "  a\n   b\n\tc\nd", caretsAt({3, 8, 11, 12})},
    {"BacktabWithOneCaret", "      a", caretsAt({7}), &MultiCursorTextView::insertBacktab, "  a",
     caretsAt({3})},
    {"IndentKeepsCaretsBeforeTheirCharacters", "one\ntwo\nthree", caretsAt({5, 10}),
     &MultiCursorTextView::indent, "one\n    two\n    three", caretsAt({9, 18})},
    {"IndentEveryLineOfASelection",
     "a\nb\nc\nd",
     {Range(0, 3), Range(7, 0)},
     &MultiCursorTextView::indent,
     "    a\n    b\nc\n    d",
     {Range(4, 7), Range(19, 0)}},
    {"TransposeAroundEveryCaret", "abcd", caretsAt({1, 3}), &MultiCursorTextView::transpose, "badc",
     caretsAt({1, 3})},
    {"CapitalizeSelectsTheWords",
     "hello world",
     caretsAt({2, 8}),
     &MultiCursorTextView::capitalizeWord,
     "Hello World",
     {Range(0, 5), Range(6, 5)}},
    {"Uppercase",
     "hello world",
     caretsAt({2, 8}),
     &MultiCursorTextView::uppercaseWord,
     "HELLO WORLD",
     {Range(0, 5), Range(6, 5)}},
    {"LowercaseFromAWordStartTakesThePreviousWordToo",
     "AB CD EF",
     caretsAt({3, 7}),
     &MultiCursorTextView::lowercaseWord,
     "ab cd ef",
     {Range(0, 5), Range(6, 2)}},
};

class MultiCursorEdit : public MultiCursorFixture, public testing::WithParamInterface<EditCase> {};

} // namespace

TEST_P(MultiCursorEdit, EditsAtEveryCaretAsOneUndoStep) {
    const EditCase& c = GetParam();
    start(c.text, c.before);
    (view.get()->*c.command)();
    EXPECT_EQ(text(), c.expectedText);
    EXPECT_EQ(carets(), c.after);
    view->undo();
    EXPECT_EQ(text(), c.text);
    // Rows with a single caret check only the text after the undo.
    if (c.before.size() > 1) { // the carets come back with the text
        EXPECT_EQ(carets(), c.before);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, MultiCursorEdit, testing::ValuesIn(editCases),
                         [](const auto& info) { return std::string(info.param.name); });

using MultiCursorEditing = MultiCursorFixture;

TEST_F(MultiCursorEditing, TypingAtThreeCaretsIsUndoneAtOnce) {
    start("0123456789ab", caretsAt({2, 5, 9}));
    typeX(*view);
    EXPECT_EQ(text(), "01x234x5678x9ab");
    // Each caret moves by one for its own letter and one for each caret before it: 2+1, 5+2, 9+3.
    EXPECT_EQ(carets(), caretsAt({3, 7, 12}));
    view->undo();
    EXPECT_EQ(text(), "0123456789ab");
    EXPECT_EQ(carets(), caretsAt({2, 5, 9}));
    view->redo();
    EXPECT_EQ(text(), "01x234x5678x9ab");
}

TEST_F(MultiCursorEditing, TypingKeepsTheStoredOrder) {
    // Listed back to front on purpose: the caret at 9 must still count the letter typed at 2 and
    // land at 11, and stay first in the list.
    start("0123456789ab", caretsAt({9, 2}));
    typeX(*view);
    EXPECT_EQ(text(), "01x2345678x9ab");
    EXPECT_EQ(carets(), caretsAt({11, 3}));
}

TEST_F(MultiCursorEditing, TypingReplacesSelections) {
    // Each selection is as long as the text that replaces it, so the second one does not shift,
    // and both carets end just behind the new text.
    start("0123456789", {Range(1, 2), Range(6, 2)});
    view->insertText("xy");
    EXPECT_EQ(text(), "0xy345xy89");
    EXPECT_EQ(carets(), caretsAt({3, 8}));
}

TEST_F(MultiCursorEditing, ARefusedCaretIsSkippedAndTheOthersStayInTheText) {
    // Refuses a change by where it starts, so only the selection at 0 is affected.
    struct RefuseFirst : TextViewDelegate {
        bool textViewShouldChangeText(TextView*, Range range, const QString*) override {
            return range.location != 0;
        }
    } refuse;
    start("abcd", {Range(0, 2), Range(4, 0)});
    view->setDelegate(&refuse);
    view->insertText("x");
    // Taken off before the local delegate goes out of scope, as the view outlives it.
    view->setDelegate(nullptr);
    // The refused selection stays; the caret after it types where it stood.
    EXPECT_EQ(text(), "abcdx");
    EXPECT_EQ(carets(), (std::vector<Range>{Range(0, 2), Range(5, 0)}));
}

TEST_F(MultiCursorEditing, MapsCaretsThroughAnEdit) {
    // An edit replaces oldLength characters at location at by newLength new ones.
    struct Case {
        std::int64_t at, oldLength, newLength;
        std::vector<Range> after;
    };
    // Entries: a selection 4..8, and carets at 2 and 10.
    const std::vector<Range> before{Range(2, 0), Range(4, 4), Range(10, 0)};
    // In the third row 6..10 becomes one character: the selection keeps 4 and 5 and takes in the
    // new one, so its length is 3, and the caret at 10 moves back by 3. In the fourth row 3..6
    // goes, and what is left of the selection, 6..8, moves to 3 with length 2.
    const Case cases[] = {
        {0, 1, 3, {Range(4, 0), Range(6, 4), Range(12, 0)}},  // before everything
        {5, 1, 0, {Range(2, 0), Range(4, 3), Range(9, 0)}},   // inside the selection
        {6, 4, 1, {Range(2, 0), Range(4, 3), Range(7, 0)}},   // from inside past its end
        {3, 3, 0, {Range(2, 0), Range(3, 2), Range(7, 0)}},   // from before into it
        {3, 6, 0, {Range(2, 0), Range(4, 0)}},                // covering it: it leaves
        {10, 0, 2, {Range(2, 0), Range(4, 4), Range(10, 0)}}, // at a caret: it stays
    };
    for (const Case& c : cases) {
        // Sets the carets afresh for each row, as the call below moves them.
        start("0123456789abcdef", before);
        view->adjustCaretsForEdit(c.at, c.oldLength, c.newLength);
        EXPECT_EQ(carets(), c.after) << c.at << " " << c.oldLength << " " << c.newLength;
    }
}

TEST_F(MultiCursorEditing, NestedCommandsJoinTheOpenGroup) {
    start("ab", caretsAt({1, 2}));
    // The tab puts the carets at 5 and 10, and the letters are typed there. Both commands run
    // inside the outer one, so the single undo below has to take back tabs and letters together.
    view->performUndoable(false, [&] {
        EXPECT_TRUE(view->inUndoable());
        view->insertTab();
        typeX(*view);
    });
    EXPECT_FALSE(view->inUndoable());
    EXPECT_EQ(text(), "a    xb    x");
    view->undo();
    EXPECT_EQ(text(), "ab");
    EXPECT_EQ(carets(), caretsAt({1, 2}));
}

TEST_F(MultiCursorEditing, ParagraphStartsOfCaretsAndSelections) {
    // The paragraphs start at 0, 4, 8 and 9. The selection 4..8 ends exactly where the empty
    // paragraph begins and takes in none of it, so 8 is not among the results.
    start("one\ntwo\n\nfour", {Range(1, 0), Range(4, 4), Range(9, 0)});
    EXPECT_EQ(view->paragraphStarts(), (std::vector<std::int64_t>{0, 4, 9}));
}
