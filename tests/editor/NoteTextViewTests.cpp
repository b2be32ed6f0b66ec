/*
 * Runs the note view on small notes and reads the result back from its text storage, selection and
 * outline. A test loads a note, and the selection handed over with it decides which markup stays
 * visible. From there the tests switch modes, write attributes behind the view's back, compose
 * text or press keys, then check that text and styling agree again. Styling can finish in chunks,
 * so a check on the full formatted range has to run the remaining chunks first.
 */
#include "NoteEditorFixture.h"
#include "editor/PreparedMarkdownText.h"
#include "markdown/MarkdownOutline.h"
#include "platform/text/LayoutManager.h"
#include "textkit/QMTextStorage.h"

#include <QInputMethodEvent>
#include <QTest>

namespace quillmar {
namespace {

using test::NoteEditorFixture;

// The tests below count on this layout of 43 units: the heading starts at 0, the opening "**" is
// at 14, the checklist line starts at 30 and the final newline is at 42.
const QString FormattedNote = QStringLiteral("# Title\n\nSome **bold** words\n\n- [ ] a task\n");

class NoteTextViewTest : public NoteEditorFixture {
protected:
    // Searching for the markers together with the word finds the opening pair at 14 and not the
    // closing pair at 20. Adding 2 gives the first bold letter.
    std::int64_t boldMarker() const { return text().indexOf(QStringLiteral("**bold")); }
    // Hidden markup stays in the text and only gets the view's zero-width font, so comparing fonts
    // is what tells hidden from shown.
    bool markupHidden(std::int64_t index) const {
        return attribute(AttributeName::Font, index).value<QFont>() == *view->noWidthFont();
    }
};

TEST_F(NoteTextViewTest, LoadsTheNoteStyledWithMarkupHiddenAwayFromTheCaret) {
    view->setContent(FormattedNote, nullptr, {Range(2, 0)});

    EXPECT_EQ(text(), FormattedNote);
    EXPECT_TRUE(view->isFormatted());
    EXPECT_TRUE(markupHidden(boldMarker()));
    EXPECT_TRUE(attribute(AttributeName::Font, boldMarker() + 2).value<QFont>().bold());
    // The caret is on the heading: its "# " shows.
    EXPECT_FALSE(markupHidden(0));
    EXPECT_EQ(view->selectedRanges(), std::vector<Range>{Range(2, 0)});
    // The formatted range is complete only once the outstanding chunks have run. Without this step
    // the next check could see just a part of the 43 units.
    ASSERT_TRUE(finishChunks());
    EXPECT_EQ(view->formattedRanges().ranges(), QList<Range>{Range(0, FormattedNote.size())});
    // Loading and styling must not leave an undo step, or the first undo would take away the note
    // itself.
    EXPECT_TRUE(view->undoManager() && !view->undoManager()->canUndo());
}

TEST_F(NoteTextViewTest, LoadingAnotherNoteClearsUndoAndStartsAtTheTop) {
    view->setContent(FormattedNote);
    // The caret goes to the end so that the reset to the top is visible after the second load.
    view->setSelectedRange(Range(FormattedNote.size(), 0));
    view->insertText(QStringLiteral("more"));
    ASSERT_TRUE(view->undoManager()->canUndo());

    view->setContent(QStringLiteral("Other note\n"));
    EXPECT_FALSE(view->undoManager()->canUndo());
    EXPECT_EQ(view->selectedRanges(), std::vector<Range>{Range(0, 0)});
    EXPECT_EQ(text(), QStringLiteral("Other note\n"));
}

TEST_F(NoteTextViewTest, EmptyNoteRendersToNothing) {
    view->setContent(QString());
    EXPECT_TRUE(view->isFormatted());
    EXPECT_TRUE(view->attachments.isEmpty());
    EXPECT_TRUE(view->renderedHeaderBlocks().isEmpty());
    EXPECT_TRUE(view->formattedRanges().ranges().isEmpty());
}

// Prepared content is taken only when it holds exactly the text to show and
// was built with the view's base attributes.
TEST_F(NoteTextViewTest, PreparedContentIsTakenOnlyForTheVeryTextAndAttributes) {
    view->setContent(QString());
    const Attributes base = view->baseAttributes();
    ParagraphStyle wider = base.paragraphStyle().value_or(ParagraphStyle{});
    wider.lineSpacing += 3;
    struct Case {
        const char* name;
        QString preparedText;
        Attributes attributes;
        bool taken;
    };
    // "BOLD" keeps the length at 43, so a comparison of lengths alone would wrongly accept this
    // text.
    const QString sameLength =
        QString(FormattedNote).replace(QStringLiteral("bold"), QStringLiteral("BOLD"));
    const Case cases[] = {
        {"exact", FormattedNote, base, true},
        {"other text of the same length", sameLength, base, false},
        {"one unit shorter", FormattedNote.chopped(1), base, false},
        {"other paragraph style", FormattedNote,
         base.with(AttributeName::ParagraphStyle, QVariant::fromValue(wider)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto storage = std::make_shared<QMTextStorage>();
        storage->setAttributedString(AttributedString(c.preparedText, c.attributes));
        auto outline = MarkdownOutline::parsePieces(c.preparedText, EditorOutline::PieceLength,
                                                    [] { return false; });
        const auto prepared =
            std::make_shared<PreparedMarkdownText>(storage, std::move(outline), c.attributes);

        view->setContent(FormattedNote, prepared);
        EXPECT_EQ(text(), FormattedNote);
        // Identity of the storage shows whether the prepared one was adopted. In the refused cases
        // the view must still end up with the right text, hidden markup and an outline of its own,
        // which the checks around this one cover.
        EXPECT_EQ(view->textStorage() == storage.get(), c.taken);
        EXPECT_TRUE(markupHidden(boldMarker()));
        ASSERT_TRUE(view->editorOutline().outline());
        EXPECT_EQ(view->editorOutline().outline()->text(), FormattedNote);
    }
}

TEST_F(NoteTextViewTest, PlainModeShowsTheBaseFontWithoutInsetAndMarkdownComesBack) {
    view->setContent(FormattedNote, nullptr, {Range(0, 0)});
    ASSERT_GE(view->textContainerInset().width(), 30);

    view->setRendersMarkdown(false);
    EXPECT_EQ(view->textContainerInset().width(), 0);
    EXPECT_TRUE(view->formattedRanges().ranges().isEmpty());
    EXPECT_FALSE(view->editorOutline().outline());
    // A single run means that each unit has the same attributes, so no heading, bold or
    // hidden-markup styling is left over.
    const auto runs = test::attributeRuns(storage());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front().second.font(), view->baseFont);

    view->setRendersMarkdown(true);
    EXPECT_GE(view->textContainerInset().width(), 30);
    EXPECT_TRUE(markupHidden(boldMarker()));
    // The caret is still at 0 after both switches, so the heading's "# " shows while the "**" at
    // 14 is hidden.
    EXPECT_FALSE(markupHidden(0));
}

TEST_F(NoteTextViewTest, WithoutHeaderTogglesThereIsNoInsetForThem) {
    view->setAllowsHeaderToggles(false);
    view->setContent(FormattedNote);
    EXPECT_EQ(view->textContainerInset().width(), 0);
    view->setAllowsHeaderToggles(true);
    EXPECT_GE(view->textContainerInset().width(), 30);
}

TEST_F(NoteTextViewTest, AttributeChangeByAnotherComponentRestylesAtTheNextUpdate) {
    view->setContent(FormattedNote);
    ASSERT_TRUE(view->isFormatted());
    (void)storage().addAttribute(AttributeName::BackgroundColor, QColor(Qt::yellow), Range(0, 4));
    // A write straight to the storage makes the view count as unformatted at once, but the
    // restyling waits for the layout update below.
    EXPECT_FALSE(view->isFormatted());
    view->updateAttachmentLayout();
    EXPECT_TRUE(view->isFormatted());
}

TEST_F(NoteTextViewTest, RenderDuringACompositionWaitsUntilItEnds) {
    view->setContent(FormattedNote, nullptr, {Range(FormattedNote.size(), 0)});
    view->setMarkedText(QStringLiteral("ka"), Range(2, 0), Range::notFound());
    ASSERT_TRUE(view->hasMarkedText());
    // A render asked for while text is marked is put off, not dropped: the view stays unformatted
    // until unmarkText ends the composition and the render catches up. The composed "ka" has to
    // survive that render.
    view->rerenderDocument(true);
    EXPECT_FALSE(view->isFormatted());

    view->unmarkText();
    EXPECT_FALSE(view->hasMarkedText());
    EXPECT_TRUE(view->isFormatted());
    EXPECT_TRUE(text().endsWith(QStringLiteral("ka")));
}

TEST_F(NoteTextViewTest, EscapeLeavesSeveralCaretsForTheMainSelection) {
    view->setContent(FormattedNote);
    // One caret is in the heading and one in "Some". The first counts as the main selection and is
    // what Escape leaves.
    view->applyCursorRanges({Range(1, 0), Range(12, 0)});
    ASSERT_TRUE(view->storedMultiCursorSelectedRanges());
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->storedMultiCursorSelectedRanges());
    EXPECT_EQ(view->selectedRanges(), std::vector<Range>{Range(1, 0)});
}

TEST_F(NoteTextViewTest, ReturnContinuesAChecklistAndShiftReturnDoesNot) {
    // The caret sits at 42, before the final newline. Return therefore adds a newline and an empty
    // "- [ ] " item, and the old newline ends the new item's line.
    view->setContent(FormattedNote, nullptr, {Range(FormattedNote.size() - 1, 0)});
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(text(), FormattedNote.chopped(1) + QStringLiteral("\n- [ ] \n"));

    view->setContent(FormattedNote, nullptr, {Range(FormattedNote.size() - 1, 0)});
    QTest::keyClick(view.get(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(text(), FormattedNote.chopped(1) + QStringLiteral("\n\n"));
}

} // namespace
} // namespace quillmar
