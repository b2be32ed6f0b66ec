/*
 * Covers copy, cut and paste with several ranges, then Escape and input method composition on a
 * caret set. A copy puts two forms on the clipboard: the selections joined by line breaks, and a
 * JSON array with the number of lines in each. Paste uses the counts to split the text back into
 * pieces and deals them out over the carets. The clipboard is shared by the whole process, so the
 * paste tests fill it before they paste.
 */
#include "MultiCursorFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>

using namespace quillmar;
using namespace quillmar::test;

namespace {

class MultiCursorPasteboard : public MultiCursorFixture {
protected:
    static QClipboard* clipboard() { return QGuiApplication::clipboard(); }
    // Reads the line counts back from the custom clipboard type, in the order of the copied
    // ranges.
    static std::vector<std::int64_t> copiedCounts() {
        std::vector<std::int64_t> counts;
        const QJsonDocument document = QJsonDocument::fromJson(
            clipboard()->mimeData()->data(MultiCursorTextView::MultipleTextSelectionType));
        for (const QJsonValue& value : document.array())
            counts.push_back(value.toInteger());
        return counts;
    }
    // Offers text and counts as if they had been copied, which also allows counts that do not fit
    // the text.
    static void putSelections(const QString& text, const QByteArray& counts) {
        auto* data = new QMimeData;
        data->setData(MultiCursorTextView::MultipleTextSelectionType, counts);
        data->setText(text);
        // The clipboard takes ownership of the data and replaces its whole content, so both forms
        // have to be in the same object.
        clipboard()->setMimeData(data);
    }
};

} // namespace

TEST_F(MultiCursorPasteboard, CopiesSelectionsWithTheirLineCounts) {
    start("one\ntwo\nthree", {Range(0, 3), Range(4, 5)});
    view->copy();
    EXPECT_EQ(clipboard()->text(), "one\ntwo\nt");
    // The second selection, "two\nt", spans two lines, hence the 2.
    EXPECT_EQ(copiedCounts(), (std::vector<std::int64_t>{1, 2}));

    start("abc", caretsAt({0, 1, 2}));
    view->copy();
    // Empty selections still count as one line each, so three carets give three empty pieces with
    // two line breaks between them.
    EXPECT_EQ(clipboard()->text(), "\n\n");
    EXPECT_EQ(copiedCounts(), (std::vector<std::int64_t>{1, 1, 1}));
}

TEST_F(MultiCursorPasteboard, CutDeletesEverySelectionAsOneStep) {
    start("one two three", {Range(0, 3), Range(8, 5)});
    view->cut();
    EXPECT_EQ(clipboard()->text(), "one\nthree");
    EXPECT_EQ(text(), " two ");
    view->undo();
    EXPECT_EQ(text(), "one two three");
}

TEST_F(MultiCursorPasteboard, DealsCopiedSelectionsOutOverTheCarets) {
    putSelections("A\nB\nC", "[1,2]");
    start("0123456789", caretsAt({2, 6}));
    view->paste();
    // The counts split the text into "A" and "B\nC"; the second caret ends at 6 + 1 + 3 = 10.
    EXPECT_EQ(text(), "01A2345B\nC6789");
    EXPECT_EQ(carets(), caretsAt({3, 10}));
    view->undo();
    EXPECT_EQ(text(), "0123456789");
    EXPECT_EQ(carets(), caretsAt({2, 6}));
}

TEST_F(MultiCursorPasteboard, CaretsBeyondThePiecesKeepTheirText) {
    putSelections("A\nB\nC", "[1,2]");
    start("0123456789", {Range(1, 0), Range(3, 0), Range(5, 1), Range(8, 1)});
    view->paste();
    EXPECT_EQ(text(), "0A12B\nC3456789");
    // With two pieces for four ranges, the last two keep their characters and become carets behind
    // them: the ends 6 and 9 move by the 4 inserted characters to 10 and 13.
    EXPECT_EQ(carets(), caretsAt({2, 7, 10, 13}));
}

TEST_F(MultiCursorPasteboard, OneCopiedSelectionGoesToEveryCaret) {
    putSelections("xy", "[1]");
    start("abc", caretsAt({0, 1, 3}));
    view->paste();
    EXPECT_EQ(text(), "xyaxybcxy");
}

TEST_F(MultiCursorPasteboard, PlainTextGoesToEveryCaret) {
    clipboard()->setText("-");
    start("abc", caretsAt({1, 2}));
    view->paste();
    EXPECT_EQ(text(), "a-b-c");
    start("abc", caretsAt({1}));
    view->paste();
    EXPECT_EQ(text(), "a-bc");
}

TEST_F(MultiCursorPasteboard, ExtraPiecesGoOnNewLinesBelowTheLastCaret) {
    putSelections("1\n2\n3", "[1,1,1]");
    start("ab\ncd", caretsAt({4}));
    view->paste();
    // The caret is on the last line, so pieces 2 and 3 each need a new line at the end of the
    // text.
    EXPECT_EQ(text(), "ab\nc1d\n2\n3");
    EXPECT_EQ(carets(), caretsAt({5, 8, 10}));
}

TEST_F(MultiCursorPasteboard, ExtraPiecesGoOnTheFollowingLinesWhenThereAreLines) {
    putSelections("1\n2", "[1,1]");
    start("ab\ncd", caretsAt({1}));
    view->paste();
    // The second piece goes to the same column of the next line, so no line is added.
    EXPECT_EQ(text(), "a1b\nc2d");
    EXPECT_EQ(carets(), caretsAt({2, 6}));
}

TEST_F(MultiCursorPasteboard, ABadCountListIsPastedAsPlainText) {
    putSelections("x\ny", "[1,\"two\"]");
    start("ab", caretsAt({1, 2}));
    view->paste();
    // One entry that is not a number discards the whole list, and each caret gets both lines.
    EXPECT_EQ(text(), "ax\nybx\ny");
    // Counts asking for more lines than there are stop at the text's end.
    putSelections("x\ny", "[1,5]");
    start("ab", caretsAt({0, 1}));
    view->paste();
    EXPECT_EQ(text(), "xayb");
}

TEST_F(MultiCursorPasteboard, EscapeKeepsTheLastStoredEntry) {
    start("0123456789012345678901", caretsAt({5, 20, 12}));
    view->cancelOperation();
    EXPECT_FALSE(view->storedMultiCursorSelectedRanges());
    // The entry stored last is kept, not the one furthest along in the text.
    EXPECT_EQ(carets(), caretsAt({12}));
    view->cancelOperation();
    EXPECT_EQ(carets(), caretsAt({12}));
}

TEST_F(MultiCursorPasteboard, ACompositionIsCommittedAtEveryCaret) {
    start("0123456789ab", caretsAt({2, 10}));
    view->setMarkedText("k", Range(1, 0), Range::notFound());
    EXPECT_EQ(text(), "01k23456789ab");
    EXPECT_FALSE(view->storedMultiCursorSelectedRanges()); // only the composing caret shows
    view->setMarkedText(QStringLiteral("\u304b"), Range(1, 0), Range::notFound());
    view->insertText(QStringLiteral("\u304b"));
    EXPECT_FALSE(view->hasMarkedText());
    // The composition shows at the first caret alone; committing it inserts the character at the
    // remembered second caret too, which ends at 10 + 2 = 12.
    EXPECT_EQ(text(), QStringLiteral("01\u304b23456789\u304bab"));
    EXPECT_EQ(carets(), caretsAt({3, 12}));
    view->undo();
    // One undo removes the composed text and both committed characters.
    EXPECT_EQ(text(), "0123456789ab");
}

TEST_F(MultiCursorPasteboard, AnAbandonedCompositionLeavesOneCaret) {
    start("0123456789ab", caretsAt({2, 10}));
    view->setMarkedText("k", Range(1, 0), Range::notFound());
    view->unmarkText();
    // Without a commit, the remembered caret set must be dropped, or it could be applied to a
    // later composition.
    EXPECT_FALSE(view->cursorsBeforeMarkedText());
    EXPECT_EQ(carets().size(), 1u);
}
