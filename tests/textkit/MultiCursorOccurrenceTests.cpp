/*
 * Checks how selections grow from a caret to its word and on to further occurrences of the same
 * text. The first selectWord call turns carets into word selections, and later calls add one match
 * each, so the tests depend on the order of the calls. selectAllWords collects all matches in one
 * call.
 */
#include "MultiCursorFixture.h"

using namespace quillmar;
using namespace quillmar::test;

using MultiCursorOccurrences = MultiCursorFixture;

TEST_F(MultiCursorOccurrences, SelectsTheWordThenAddsTheNextOccurrences) {
    start("foo bar foo Foo foobar", caretsAt({1}));
    view->selectWord();
    EXPECT_EQ(carets(), std::vector<Range>{Range(0, 3)});
    view->selectWord();
    EXPECT_EQ(carets(), (std::vector<Range>{Range(0, 3), Range(8, 3)}));
    // Case-sensitive, and not limited to whole words.
    view->selectWord();
    // The match at 16 is the start of "foobar", while "Foo" at 12 is passed over.
    EXPECT_EQ(carets(), (std::vector<Range>{Range(0, 3), Range(8, 3), Range(16, 3)}));
    // After the last one nothing changes; the search does not wrap.
    view->selectWord();
    EXPECT_EQ(carets().size(), 3u);
    EXPECT_EQ(text(), "foo bar foo Foo foobar");
}

TEST_F(MultiCursorOccurrences, SelectsTheWordAtEveryCaretAndSearchesForTheFirst) {
    start("alpha beta alpha beta", caretsAt({2, 8}));
    view->selectWord();
    EXPECT_EQ(carets(), (std::vector<Range>{Range(0, 5), Range(6, 4)}));
    view->selectWord();
    // The search text is "alpha", from the first range, although "beta" is the later selection.
    EXPECT_EQ(carets(), (std::vector<Range>{Range(0, 5), Range(6, 4), Range(11, 5)}));
}

TEST_F(MultiCursorOccurrences, WordsStopAtDotsAndColons) {
    start("config.value a.b:c", caretsAt({9}));
    view->selectWord();
    // The dot at 6 bounds the word, so "value" is selected from 7 without "config".
    EXPECT_EQ(carets(), std::vector<Range>{Range(7, 5)});
    start("config.value a.b:c", caretsAt({15}));
    view->selectWord();
    EXPECT_EQ(carets(), std::vector<Range>{Range(15, 1)});
}

TEST_F(MultiCursorOccurrences, ACaretAtTheEndSelectsNothing) {
    start("foo", caretsAt({3}));
    view->selectWord();
    // The word before the caret is not taken, although it ends right there.
    EXPECT_EQ(carets(), caretsAt({3}));
}

TEST_F(MultiCursorOccurrences, SelectAllFindsEveryOccurrenceFromTheStart) {
    start("x y x z x", {Range(4, 1)});
    view->selectAllWords();
    EXPECT_EQ(carets(), (std::vector<Range>{Range(0, 1), Range(4, 1), Range(8, 1)}));
    start("cat dog cat", caretsAt({9}));
    view->selectAllWords();
    // Stored in the order found, each once.
    EXPECT_EQ(carets(), (std::vector<Range>{Range(8, 3), Range(0, 3)}));
    EXPECT_EQ(text(), "cat dog cat");
}
