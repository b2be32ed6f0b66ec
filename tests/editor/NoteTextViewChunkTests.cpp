/*
 * Checks that a note view styles and lays out long text in scheduled pieces, and that it keeps
 * only a bounded part styled when the note is very long. The tests load generated Markdown with
 * setContent, which styles a first part itself, and mostly call finishChunks before they judge the
 * settled state. The view's formattedRanges tell what is styled at that moment, while its layout
 * manager tells how far layout has come. Content must be set before chunks are finished, and
 * scrolling calls for another finishChunks because the styled window moves with the visible area.
 */
#include "NoteEditorFixture.h"
#include "editor/TextChange.h"
#include "platform/core/TextDifference.h"
#include "platform/text/LayoutManager.h"

#include <QScrollBar>

namespace quillmar {
namespace {

using test::NoteEditorFixture;

// Repeats one block of 63 units until the text has at least length units, so it ends on a whole
// paragraph and overshoots by less than a block. For example, 100'000 gives 1588 blocks, or
// 100'044 units, which is why the tests take positions from the size of the text and not from the
// number they asked for.
QString paragraphs(qsizetype length) {
    static const QString block =
        QStringLiteral("A line with **bold** and a [link](https://example.com) in it.\n\n");
    QString text;
    text.reserve(length + block.size());
    while (text.size() < length)
        text += block;
    return text;
}

std::int64_t total(const QList<Range>& ranges) {
    std::int64_t sum = 0;
    for (const Range range : ranges)
        sum += range.length;
    return sum;
}

class NoteTextViewChunkTest : public NoteEditorFixture {};

TEST_F(NoteTextViewChunkTest, ShortNoteIsFormattedInChunksThenLaidOutThenLeftToBackgroundLayout) {
    const QString note = paragraphs(100'000);
    QList<Range> styled;
    QObject::connect(view.get(), &NoteTextView::didStyleRanges, view.get(),
                     [&](const QList<Range>& ranges) { styled.append(ranges); });
    view->setContent(note);
    // Taken before finishChunks, so it counts only what setContent styled by itself.
    const std::int64_t visible = total(styled);
    EXPECT_LT(visible, note.size() / 4);

    ASSERT_TRUE(finishChunks());
    EXPECT_EQ(view->formattedRanges().ranges(), QList<Range>{Range(0, note.size())});
    // Starts at 1 because the first report comes from setContent and is not bound by the chunk
    // length. The 100 units on top leave room for a chunk to run on to the end of a 63-unit block.
    for (qsizetype chunk = 1; chunk < styled.size(); ++chunk)
        EXPECT_LE(styled[chunk].length, NoteTextView::FormatChunkLength + 100);
    EXPECT_EQ(view->layoutManager()->firstUnlaidCharacterIndex(), note.size());
    EXPECT_TRUE(view->layoutManager()->backgroundLayoutEnabled());
}

TEST_F(NoteTextViewChunkTest, LongNoteKeepsAWindowAroundTheVisibleAreaFormatted) {
    const QString note = paragraphs(2'000'000);
    view->setContent(note);
    view->scrollRangeToVisible(Range(note.size() / 2, 0));
    view->paintVisibleAttachments();
    ASSERT_TRUE(finishChunks());
    const Range overlay = *view->overlayTextRange();
    const std::int64_t centre = overlay.location + overlay.length / 2;
    constexpr std::int64_t half = NoteTextView::FormattedWindowLength / 2;
    // uncoveredRanges gives the gaps, so an empty result means the whole stretch is styled.
    // Leaving out 1000 units at either end lets the window's edges fall a little inside the exact
    // half lengths.
    EXPECT_TRUE(view->formattedRanges()
                    .uncoveredRanges(Range(centre - half + 1000, 2 * half - 2000))
                    .isEmpty());
    EXPECT_LE(total(view->formattedRanges().ranges()), NoteTextView::MaximumFormattedLength);
    EXPECT_FALSE(view->layoutManager()->backgroundLayoutEnabled());

    // At the end, the window follows and far styling is released.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    ASSERT_TRUE(finishChunks());
    EXPECT_LE(total(view->formattedRanges().ranges()), NoteTextView::MaximumFormattedLength);
    EXPECT_TRUE(view->formattedRanges().uncoveredRanges(Range(note.size() - 1000, 1000)).isEmpty());
    EXPECT_FALSE(view->formattedRanges().uncoveredRanges(Range(centre, 1)).isEmpty());
    // A styled marker away from the caret has the no-width font. Another font here shows that the
    // released text really lost its styling, and not just its entry in formattedRanges.
    EXPECT_FALSE(attribute(AttributeName::Font, note.indexOf(u'*', centre)).value<QFont>() ==
                 *view->noWidthFont());
}

// Another program changed most of a long note: the editor styled all of the
// change at once before showing it. It styles the window around the visible
// part, as when the note opens, and the rest in chunks.
TEST_F(NoteTextViewChunkTest, AChangeOfMostOfALongNoteIsStyledAroundTheVisiblePart) {
    const QString note = paragraphs(2'000'000);
    view->setContent(note);
    view->scrollRangeToVisible(Range(note.size() / 2, 0));
    view->paintVisibleAttachments();
    ASSERT_TRUE(finishChunks());
    QString changed = note;
    // The new word is as long as the old one, so each paragraph changes while every position in
    // the note stays valid.
    changed.replace(QStringLiteral("**bold**"), QStringLiteral("**BOLD**"));

    view->showChangedText(changed);
    EXPECT_EQ(view->string(), changed);
    // Before the chunks run, at most one window may be styled. Afterwards the larger maximum
    // applies.
    EXPECT_LE(total(view->formattedRanges().ranges()), NoteTextView::FormattedWindowLength);
    ASSERT_TRUE(finishChunks());
    EXPECT_LE(total(view->formattedRanges().ranges()), NoteTextView::MaximumFormattedLength);
}

// A long change whose paragraphs were scanned ahead, off the main thread as
// the note pane reads it: the editor scans only the paragraphs at the edges
// of what it replaces, where before it scanned all of them.
TEST_F(NoteTextViewChunkTest, ALongChangeScannedAheadIsTakenInWithoutScanningItsParagraphs) {
    const QString note = paragraphs(1'000'000);
    view->setContent(note);
    QString changed = note;
    changed.replace(QStringLiteral("**bold**"), QStringLiteral("**BOLD**"));
    TextChange change(note, changed, TextDifference::between(note, changed),
                      view->layoutManager()->heightEstimate());
    // Read after the change is built, so the difference below counts only what showChangedText
    // makes the layout manager scan.
    const std::int64_t scanned = view->layoutManager()->scannedLength();

    view->showChangedText(std::move(change));
    EXPECT_EQ(text(), changed);
    EXPECT_LT(view->layoutManager()->scannedLength() - scanned, 1000);
}

// Undo and redo of a long change made elsewhere each put back plain text
// whose styling follows where it shows, time and again.
TEST_F(NoteTextViewChunkTest, UndoAndRedoOfALongChangeRestoreItsTextAndStyleWhatShows) {
    const QString note = paragraphs(1'000'000);
    view->setContent(note);
    const std::int64_t caret = note.indexOf(QStringLiteral("A line"), note.size() / 2);
    select(caret);
    view->scrollRangeToVisible(Range(caret, 0));
    QString changed = note;
    changed.replace(QStringLiteral("**bold**"), QStringLiteral("**BOLD**"));
    view->showChangedText(changed);
    // The markers of the bold in the paragraph after the caret's.
    const std::int64_t nextBold = note.indexOf(u'*', note.indexOf(u'\n', caret));
    const auto hidesMarkers = [&] {
        return attribute(AttributeName::Font, nextBold).value<QFont>() == *view->noWidthFont();
    };
    ASSERT_TRUE(hidesMarkers());

    // The second round undoes a change that redo put back, which is a different starting point
    // from the first undo.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        view->undoManager()->undo();
        EXPECT_EQ(text(), note);
        EXPECT_EQ(view->selectedRange(), Range(caret, 0));
        EXPECT_TRUE(hidesMarkers());
        view->undoManager()->redo();
        EXPECT_EQ(text(), changed);
        EXPECT_EQ(view->selectedRange(), Range(caret, 0));
        EXPECT_TRUE(hidesMarkers());
    }
}

TEST_F(NoteTextViewChunkTest, LongImageLineStaysFormattedFarFromTheVisibleArea) {
    const QString image = QStringLiteral("![pixel](data:image/png;base64,") +
                          QString(40'000, u'A') + QStringLiteral(")\n\n");
    const QString note = image + paragraphs(1'500'000);
    view->setContent(note);
    ASSERT_TRUE(finishChunks());
    // Taking 2 off leaves out the two line breaks, so the range is just the 40'032 units of the
    // image's markup.
    ASSERT_TRUE(view->pinnedRanges().uncoveredRanges(Range(0, image.size() - 2)).isEmpty());
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    ASSERT_TRUE(finishChunks());
    EXPECT_TRUE(view->formattedRanges().uncoveredRanges(Range(0, image.size() - 2)).isEmpty());
    // The plain text shortly after the image has been released, so it is the pin that keeps the
    // image styled and not a window that happens to reach it.
    EXPECT_FALSE(view->formattedRanges().uncoveredRanges(Range(image.size() + 1000, 1)).isEmpty());
}

TEST_F(NoteTextViewChunkTest, LongUnformattedParagraphIsDeferredOnceAndLaidOutStyled) {
    const QString paragraph = QString(QStringLiteral("word **bold** ")).repeated(3000);
    const QString note = paragraphs(60'000) + paragraph + QStringLiteral("\n");
    view->setContent(note);
    const std::int64_t start = note.size() - paragraph.size() - 1;
    // The long paragraph starts at 60'039 and must still be unstyled here, or the layout request
    // below would have nothing to defer.
    ASSERT_FALSE(view->formattedRanges().uncoveredRanges(Range(start, 1)).isEmpty());

    view->layoutManager()->ensureLayoutForCharacterRange(Range(start, 1));
    EXPECT_EQ(view->deferredLayoutRanges().size(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return view->deferredLayoutRanges().isEmpty(); }));
    EXPECT_TRUE(view->formattedRanges().uncoveredRanges(Range(start, paragraph.size())).isEmpty());
    // Now that the paragraph is styled, asking for the same layout again must not defer it a
    // second time.
    view->layoutManager()->ensureLayoutForCharacterRange(Range(start, 1));
    EXPECT_TRUE(view->deferredLayoutRanges().isEmpty());
}

TEST_F(NoteTextViewChunkTest, PlainModeRunsOnlyLayoutChunks) {
    // Has to come before setContent, so that the note is loaded in plain mode from the start.
    view->setRendersMarkdown(false);
    view->setContent(paragraphs(50'000));
    EXPECT_EQ(view->nextFormatChunk().kind, NoteTextView::ChunkKind::none);
    EXPECT_TRUE(view->hasScheduledChunk());
    EXPECT_FALSE(view->scheduledChunkFormats());
    ASSERT_TRUE(finishChunks());
    EXPECT_EQ(view->layoutManager()->firstUnlaidCharacterIndex(), text().size());
}

TEST_F(NoteTextViewChunkTest, HiddenViewGetsNoLayoutChunks) {
    view->setContent(paragraphs(50'000));
    ASSERT_TRUE(finishChunks());
    view->hide();
    view->setContent(paragraphs(60'000));
    EXPECT_FALSE(view->nextLayoutChunk());
}

} // namespace
} // namespace quillmar
