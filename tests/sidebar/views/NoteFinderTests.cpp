/*
 * Drives a note finder over a live text view and checks its matches, selection, highlights,
 * replacements and undo. Most tests set the text, open the finder and search through the fixture's
 * start(), then act and read the result from the view. Searching and highlighting are separate: a
 * search stores matches and may move the selection, while highlights appear just between
 * beginFinding and endFinding. Text edits made while the finder is open refresh the matches later,
 * from the event loop, so those tests have to let it run.
 */
#include "FinderFixture.h"
#include "platform/text/TextViewDelegate.h"

#include <QSignalSpy>

namespace quillmar::test {
namespace {

using NoteFinderTest = FinderFixture;

TEST_F(NoteFinderTest, MatchesDoNotOverlap) {
    // A second "aa" begins at 1, inside the first match, so it is not counted.
    start(QStringLiteral("aaa"), QStringLiteral("aa"));
    EXPECT_EQ(finder->matches(), (std::vector<Range>{{0, 2}}));
}

TEST_F(NoteFinderTest, HoldsAtMostTenThousandMatches) {
    // 12,000 words exceed the limit, so the count stops at the limit instead of reaching the true
    // total.
    start(QStringLiteral("word ").repeated(12'000), QStringLiteral("word"));
    EXPECT_EQ(finder->matchCount(), NoteFinder::MatchLimit);
}

TEST_F(NoteFinderTest, RevealingSearchSelectsFirstMatchFromWhereFindingBegan) {
    view->setString(QStringLiteral("one two one two one"));
    view->setSelectedRange(Range(5, 0));
    finder->beginFinding();
    // The caret at 5 is inside the first "two", so the search passes the "one" at 0 and selects
    // the one at 8, which is index 1.
    finder->search(query(QStringLiteral("one")), true);
    EXPECT_EQ(view->selectedRange(), Range(8, 3));
    EXPECT_EQ(finder->currentMatchIndex(), 1);
    EXPECT_EQ(finder->currentHighlight(), Range(8, 3));
    EXPECT_EQ(finder->highlightedMatches().size(), 3u);
    // Typing more keeps starting from the same place.
    finder->search(query(QStringLiteral("one t")), true);
    // The selection has moved to 8, but the anchor is still 5, so a longer query does not creep
    // forward from its own last result.
    EXPECT_EQ(view->selectedRange(), Range(8, 5));
    EXPECT_EQ(finder->searchAnchor(), 5);
}

TEST_F(NoteFinderTest, RevealingWrapsToTheFirstMatch) {
    view->setString(QStringLiteral("one two"));
    view->setSelectedRange(Range(6, 0));
    finder->beginFinding();
    // Nothing matches at or after 6, so the search goes round to the match at 0.
    finder->search(query(QStringLiteral("one")), true);
    EXPECT_EQ(view->selectedRange(), Range(0, 3));
}

TEST_F(NoteFinderTest, NextAndPreviousWrapAndMoveTheCurrentHighlight) {
    start(QStringLiteral("x x x"), QStringLiteral("x"));
    // The matches are at 0, 2 and 4. Three steps forward reach 4, the fourth wraps to 0, and one
    // step back wraps to 4 again.
    ASSERT_TRUE(finder->selectNextMatch(true));
    EXPECT_EQ(view->selectedRange(), Range(0, 1));
    ASSERT_TRUE(finder->selectNextMatch(true));
    ASSERT_TRUE(finder->selectNextMatch(true));
    EXPECT_EQ(view->selectedRange(), Range(4, 1));
    ASSERT_TRUE(finder->selectNextMatch(true));
    EXPECT_EQ(view->selectedRange(), Range(0, 1));
    ASSERT_TRUE(finder->selectNextMatch(false));
    EXPECT_EQ(view->selectedRange(), Range(4, 1));
    EXPECT_EQ(finder->currentHighlight(), Range(4, 1));
    // Stepping moves the anchor to the selected match, unlike a revealing search, which leaves it
    // where finding began.
    EXPECT_EQ(finder->searchAnchor(), 4);
    // A selection off every match has no current match and no current highlight.
    view->setSelectedRange(Range(1, 0));
    EXPECT_EQ(finder->currentMatchIndex(), std::nullopt);
}

TEST_F(NoteFinderTest, OverlayPaintsEveryVisibleMatchAndTheCurrentOneApart) {
    view->show();
    start(QStringLiteral("cat dog cat\ncat"), QStringLiteral("cat"));
    ASSERT_TRUE(finder->selectNextMatch(true));
    ASSERT_NE(finder->highlightOverlay(), nullptr);
    // The first two matches share a line, so their boxes are compared from left to right; the
    // third follows the line break, so its box is lower.
    const auto boxes = finder->highlightOverlay()->visibleBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_TRUE(boxes[0].isCurrent);
    EXPECT_FALSE(boxes[1].isCurrent);
    EXPECT_LT(boxes[0].rect.right(), boxes[1].rect.left());
    EXPECT_GT(boxes[2].rect.top(), boxes[0].rect.top());
    finder->endFinding();
    EXPECT_TRUE(finder->highlightOverlay()->visibleBoxes().empty());
    // Highlights never become text attributes or undo steps.
    EXPECT_FALSE(view->undoManager()->canUndo());
}

TEST_F(NoteFinderTest, WithoutMatchesNextFailsAndNoQueryClearsMatches) {
    start(QStringLiteral("abc"), QStringLiteral("x"));
    EXPECT_FALSE(finder->selectNextMatch(true));
    finder->search(query(QStringLiteral("b")), false);
    EXPECT_EQ(finder->matchCount(), 1);
    finder->search(std::nullopt, false);
    EXPECT_EQ(finder->matchCount(), 0);
}

TEST_F(NoteFinderTest, IdleFinderMovesTheSelectionButPaintsNothing) {
    view->setString(QStringLiteral("ab ab"));
    // The finder has not been opened here, yet the search still selects a match; opening it is
    // what turns on the highlights.
    finder->search(query(QStringLiteral("ab")), true);
    EXPECT_EQ(view->selectedRange(), Range(0, 2));
    EXPECT_TRUE(finder->highlightedMatches().empty());
    finder->beginFinding();
    finder->search(query(QStringLiteral("ab")), false);
    EXPECT_EQ(finder->highlightedMatches().size(), 2u);
    finder->endFinding();
    EXPECT_TRUE(finder->highlightedMatches().empty());
    EXPECT_EQ(finder->currentHighlight(), std::nullopt);
    // Closing drops the highlights but keeps the matches, so stepping on can still use them.
    EXPECT_EQ(finder->matchCount(), 2);
}

TEST_F(NoteFinderTest, ReplaceAllIsOneUndoStepAndLeavesTheCaretAfterTheFirst) {
    start(QStringLiteral("cat cat"), QStringLiteral("cat"));
    finder->replaceAll(QStringLiteral("dog"), false);
    EXPECT_EQ(text(), "dog dog");
    // The caret stands after the first "dog", at 3, not after the last one.
    EXPECT_EQ(view->selectedRange(), Range(3, 0));
    // The count is already up to date when replaceAll returns, with no turn of the event loop
    // needed.
    EXPECT_EQ(finder->matchCount(), 0);
    // The fixture turns off undo grouping by event, so it is replaceAll that has to join both
    // replacements into the one step undone here.
    view->undoManager()->undo();
    EXPECT_EQ(text(), "cat cat");
    view->undoManager()->redo();
    EXPECT_EQ(text(), "dog dog");
}

// The view is asked once, about the whole span the replacements change, so a
// refusal leaves every match as it was.
TEST_F(NoteFinderTest, ReplaceAllAsksTheViewOnceAndReplacesAllOrNone) {
    struct RefusingTheStart : TextViewDelegate {
        std::vector<std::pair<Range, QString>> asked;
        bool textViewShouldChangeText(TextView*, Range range, const QString* text) override {
            asked.emplace_back(range, text ? *text : QString());
            // Refuses just those changes that start at 0, so the first text below is refused and
            // the second, whose first match is at 2, is accepted.
            return range.location != 0;
        }
    } delegate;
    start(QStringLiteral("cat, a cat"), QStringLiteral("cat"));
    view->setDelegate(&delegate);
    finder->replaceAll(QStringLiteral("dog"), false);
    EXPECT_EQ(text(), "cat, a cat");
    ASSERT_EQ(delegate.asked.size(), 1u);
    // The proposed text runs from the start of the first match to the end of the last, so it
    // includes the unmatched ", a " between them.
    EXPECT_EQ(delegate.asked[0], std::pair(Range(0, 10), QStringLiteral("dog, a dog")));

    start(QStringLiteral("a cat, a cat."), QStringLiteral("cat"));
    // Drops what was recorded so far, so that the count below covers the second replacement alone.
    delegate.asked.clear();
    finder->replaceAll(QStringLiteral("cow"), false);
    // The delegate is a local object and ends before the fixture destroys the view, so it is
    // detached first.
    view->setDelegate(nullptr);
    EXPECT_EQ(text(), "a cow, a cow.");
    ASSERT_EQ(delegate.asked.size(), 1u);
    // The matches start at 2 and 9, so the span runs from 2 to 12, a length of 10, and leaves out
    // the leading "a " and the final full stop.
    EXPECT_EQ(delegate.asked[0], std::pair(Range(2, 10), QStringLiteral("cow, a cow")));
}

TEST_F(NoteFinderTest, ReplaceAllWithRegularExpressionExpandsEachMatchAgainstTheOldText) {
    start(QStringLiteral("key: a\nlonger: b"), QStringLiteral("(\\w+):"),
          {.useRegularExpression = true});
    // "key:" becomes "[key]", one character longer, which shifts everything after it. The second
    // match's range therefore fits the old text, and its group has to be read from there.
    finder->replaceAll(QStringLiteral("[$1]"), false);
    EXPECT_EQ(text(), "[key] a\n[longer] b");
}

TEST_F(NoteFinderTest, ReplaceAllInSelectionTakesOnlyWhollySelectedMatches) {
    start(QStringLiteral("ab ab ab"), QStringLiteral("ab"));
    // The selection covers "ab a": the first match whole and half of the second, which therefore
    // stays.
    view->setSelectedRange(Range(0, 4));
    finder->replaceAll(QStringLiteral("X"), true);
    EXPECT_EQ(text(), "X ab ab");
}

TEST_F(NoteFinderTest, ReplaceOffAMatchSelectsTheNextThenReplacesIt) {
    start(QStringLiteral("a cat, a cat"), QStringLiteral("cat"));
    view->setSelectedRange(Range(0, 0));
    // The caret is on no match, so this call just selects the next one, even with the flag false,
    // and the text stays as it was. The user sees what will be replaced before it happens.
    finder->replaceCurrent(QStringLiteral("dog"), false);
    EXPECT_EQ(text(), "a cat, a cat");
    EXPECT_EQ(view->selectedRange(), Range(2, 3));
    // Now a match is selected, so it is replaced, and the true flag moves the selection on to the
    // next match at 9.
    finder->replaceCurrent(QStringLiteral("dog"), true);
    EXPECT_EQ(text(), "a dog, a cat");
    EXPECT_EQ(view->selectedRange(), Range(9, 3));
    view->undoManager()->undo();
    EXPECT_EQ(text(), "a cat, a cat");
}

TEST_F(NoteFinderTest, ReadOnlyViewReplacesNothing) {
    start(QStringLiteral("cat"), QStringLiteral("cat"));
    view->setEditable(false);
    EXPECT_FALSE(finder->canReplace());
    finder->replaceAll(QStringLiteral("dog"), false);
    EXPECT_EQ(text(), "cat");
}

TEST_F(NoteFinderTest, SelectAllInSelectionSelectsEveryCoveredMatch) {
    start(QStringLiteral("ab ab ab"), QStringLiteral("ab"));
    ASSERT_TRUE(finder->selectAllMatches(false));
    EXPECT_EQ(view->multiCursorSelectedRanges(), (std::vector<Range>{{0, 2}, {3, 2}, {6, 2}}));
    // Positions 2 to 6 cover the match at 3 whole but just the first letter of the one at 6.
    view->setSelectedRange(Range(2, 5));
    ASSERT_TRUE(finder->selectAllMatches(true));
    EXPECT_EQ(view->multiCursorSelectedRanges(), (std::vector<Range>{{3, 2}}));
    // A caret covers no match, so there is nothing to select and the call reports failure.
    view->setSelectedRange(Range(0, 0));
    EXPECT_FALSE(finder->selectAllMatches(true));
}

TEST_F(NoteFinderTest, TopOverlayAddsOnlyWhatTheTextNeedsAndRemovesIt) {
    view->setTextContainerInset(QSizeF(5, 20));
    finder->setTopOverlayHeight(40);
    // An overlay of 40 needs an inset of 48, eight more than its height. The view already has 20,
    // so 28 is added, and that same amount is taken away when the overlay goes.
    EXPECT_EQ(view->textContainerInset(), QSizeF(5, 48));
    EXPECT_EQ(finder->addedTopInset(), 28);
    finder->setTopOverlayHeight(0);
    EXPECT_EQ(view->textContainerInset(), QSizeF(5, 20));
    view->setTextContainerInset(QSizeF(5, 60));
    finder->setTopOverlayHeight(40);
    // An inset of 60 already exceeds the 48 needed, so nothing is added.
    EXPECT_EQ(view->textContainerInset(), QSizeF(5, 60));
}

TEST_F(NoteFinderTest, EditsWhileOpenRefreshOnceOnTheNextTurn) {
    start(QStringLiteral("ab"), QStringLiteral("ab"));
    int refreshes = 0;
    finder->onMatchesChange = [&] { ++refreshes; };
    view->setSelectedRange(Range(2, 0));
    view->insertText(QStringLiteral(" ab"));
    view->insertText(QStringLiteral(" ab"));
    // The refresh waits for the event loop, so the count is still the old one straight after the
    // edits.
    EXPECT_EQ(finder->matchCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return refreshes > 0; }));
    // Another turn gives a second refresh, if one were queued, the chance to run and be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(finder->matchCount(), 3);
}

TEST_F(NoteFinderTest, AttributeEditsAndIdleEditsDoNotRefresh) {
    start(QStringLiteral("ab"), QStringLiteral("ab"));
    int refreshes = 0;
    finder->onMatchesChange = [&] { ++refreshes; };
    // The finder is still open here, so what keeps this edit from refreshing is that it changes
    // attributes and no characters.
    storage->beginEditing();
    (void)storage->addAttribute(AttributeName::ForegroundColor, QColor(Qt::red), Range(0, 1));
    storage->endEditing();
    finder->endFinding();
    view->setSelectedRange(Range(2, 0));
    view->insertText(QStringLiteral(" ab"));
    // Runs queued work first, so that a count of zero means no refresh was waiting.
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 0);
}

TEST_F(NoteFinderTest, GoneTextViewAnswersNothing) {
    start(QStringLiteral("ab"), QStringLiteral("ab"));
    // The fixture normally destroys the finder before the view; this reverses the order to check
    // that the finder notices the view is gone.
    view.reset();
    EXPECT_FALSE(finder->canFind());
    EXPECT_FALSE(finder->canReplace());
    EXPECT_FALSE(finder->selectNextMatch(true));
    EXPECT_EQ(finder->selectedText(), std::nullopt);
    // There is no result to compare: the call has to return without touching the destroyed view.
    finder->replaceAll(QStringLiteral("x"), false);
}

} // namespace
} // namespace quillmar::test
