/*
 * Checks how folded headings behave in the note view: what is hidden, how high it is, how the fold
 * is stored, and which edits and caret moves open it. The tests load a note, fold a heading by its
 * title, act through keys or editor commands, and then look the heading up again. That second
 * lookup matters because a block's ranges describe the text at the time it was fetched. Folds are
 * kept under the note's URL, so load sets the URL before the content.
 */
#include "NoteEditorFixture.h"
#include "platform/text/LayoutManager.h"

#include <QTest>

namespace quillmar {
namespace {

using test::NoteEditorFixture;

// Gives count numbered lines, each ending in a line break, so a heading can be appended directly.
QString bodyLines(int count) {
    QString lines;
    for (int line = 0; line < count; ++line)
        lines += QStringLiteral("line %1 of the body\n").arg(line);
    return lines;
}

// Inner is a level below First, so First's body holds both and ends where Second begins, at 37. In
// the loaded text "three" is at 31 and the heading line of Inner ends at 30.
const QString NestedSectionsNote =
    QStringLiteral("Intro\n# First\none\ntwo\n## Inner\nthree\n# Second\nfour\n");

class NoteTextViewFoldingTest : public NoteEditorFixture {
protected:
    void load(const QString& note, std::int64_t caret = 0) {
        view->mediaAttachmentNoteURL = noteURL();
        view->setContent(note, nullptr, {Range(caret, 0)});
    }
    // Toggles, so a second call for the same title opens the section again.
    void fold(const QString& title) { view->toggleHeaderFold(headerAttachment(title)); }
    // The tests pass character positions as glyph indexes and so rely on the two counting alike.
    QRectF fragment(std::int64_t index) {
        return view->layoutManager()->lineFragmentRectForGlyphAtIndex(index);
    }
};

TEST_F(NoteTextViewFoldingTest, FoldedBodyOfAThousandLinesTakesOneLinesHeight) {
    const QString note = QStringLiteral("# Long\n") + bodyLines(1000) + QStringLiteral("# Next\n");
    load(note);
    // A copy, taken before the fold. Folding leaves the text alone, so its ranges still hold
    // afterwards.
    const MDHeaderBlock body = block(QStringLiteral("Long"));
    const double unfolded =
        view->layoutManager()->usedRectForTextContainer(view->textContainer()).height();

    fold(QStringLiteral("Long"));
    ASSERT_TRUE(block(QStringLiteral("Long")).isCollapsed);
    EXPECT_TRUE(isHidden(body.bodyRange.location));
    EXPECT_TRUE(isHidden(body.bodyRange.end() - 1));
    EXPECT_FALSE(isHidden(body.bodyRange.end()));
    // The fragments are read next, so the whole note has to be laid out with the fold in place.
    view->layoutManager()->ensureLayoutForCharacterRange(Range(0, note.size()));
    const QRectF folded = fragment(body.bodyRange.location);
    // The first and last characters of the body share one fragment, so all thousand lines lie in a
    // single line.
    EXPECT_EQ(fragment(body.bodyRange.end() - 1), folded);
    EXPECT_EQ(fragment(body.bodyRange.end()).top(), folded.bottom());
    EXPECT_LE(folded.height(), QFontMetricsF(view->baseFont).height());
    EXPECT_LT(view->layoutManager()->usedRectForTextContainer(view->textContainer()).height(),
              unfolded / 100);
}

TEST_F(NoteTextViewFoldingTest, FoldsComeBackWhenTheNoteIsOpenedAgain) {
    load(NestedSectionsNote);
    fold(QStringLiteral("Inner"));
    fold(QStringLiteral("Second"));
    ASSERT_EQ(storedFolds().size(), 2);

    // Another editor, after the application started again.
    view = makeEditor();
    ApplicationStateStore::discardCachedState();
    load(NestedSectionsNote);
    EXPECT_TRUE(block(QStringLiteral("Inner")).isCollapsed);
    EXPECT_TRUE(block(QStringLiteral("Second")).isCollapsed);
    // First encloses Inner, so this shows that a stored inner fold does not close the section
    // around it.
    EXPECT_FALSE(block(QStringLiteral("First")).isCollapsed);
    EXPECT_TRUE(isHidden(text().indexOf(QStringLiteral("three"))));
}

// Folds used to make every keystroke render the whole note.
TEST_F(NoteTextViewFoldingTest, TypingWhileAHeadingIsFoldedRestylesOnlyWhatTheEditTouched) {
    const QString note = QStringLiteral("Intro line\n") + bodyLines(200) +
                         QStringLiteral("# Folded\n") + bodyLines(300) + QStringLiteral("# Open\n");
    load(note, 3);
    fold(QStringLiteral("Folded"));
    // Finishes outstanding styling before the signal is connected, so that only ranges styled by
    // the typing are recorded.
    ASSERT_TRUE(finishChunks());
    const MDHeaderBlock before = block(QStringLiteral("Folded"));
    QList<Range> styled;
    QObject::connect(view.get(), &NoteTextView::didStyleRanges, view.get(),
                     [&](const QList<Range>& ranges) { styled.append(ranges); });

    select(3);
    QTest::keyClicks(view.get(), QStringLiteral("ab"));
    for (const Range range : styled)
        EXPECT_LT(range.end(), 100) << range.location << "+" << range.length;

    const MDHeaderBlock after = block(QStringLiteral("Folded"));
    EXPECT_TRUE(after.isCollapsed);
    EXPECT_EQ(after.markerRange, before.markerRange.shifted(2));
    EXPECT_EQ(after.bodyRange, before.bodyRange.shifted(2));
    EXPECT_TRUE(isHidden(after.bodyRange.location));
    EXPECT_TRUE(attribute(AttributeName::CollapsedHeader, after.markerRange.location).toBool());
    // The fold is stored under the heading's new place.
    EXPECT_EQ(storedFolds(), (QHash<QString, bool>{{after.id, true}}));

    // Typing on the folded heading's own line keeps the fold too.
    styled.clear();
    select(after.lineRange.end());
    QTest::keyClicks(view.get(), QStringLiteral("!"));
    EXPECT_TRUE(block(QStringLiteral("Folded!")).isCollapsed);
    for (const Range range : styled)
        EXPECT_LE(range.end(), after.bodyRange.location + 1);
}

TEST_F(NoteTextViewFoldingTest,
       BackspaceAtTheBodyEndOpensTheFoldAndForwardDeleteAtTheLineEndDoesNot) {
    load(NestedSectionsNote);
    fold(QStringLiteral("Inner"));
    const MDHeaderBlock inner = block(QStringLiteral("Inner"));

    // This is 30, just before the line break, so deleting forward joins the body's first line to
    // the heading. The title changes with it, which is why First is looked up afterwards.
    select(inner.lineRange.end());
    view->deleteForward();
    EXPECT_TRUE(text().contains(QStringLiteral("## Innerthree")));
    EXPECT_TRUE(block(QStringLiteral("First")).bodyRange.length > 0);

    load(NestedSectionsNote);
    fold(QStringLiteral("Inner"));
    const MDHeaderBlock folded = block(QStringLiteral("Inner"));
    // This is 37, the start of "# Second", so deleting backward removes the line break that ends
    // the hidden body.
    select(folded.bodyRange.end());
    view->deleteBackward();
    EXPECT_TRUE(text().contains(QStringLiteral("three# Second")));
    EXPECT_FALSE(block(QStringLiteral("Inner")).isCollapsed);
}

TEST_F(NoteTextViewFoldingTest, ReturnAtAFoldedHeadingsLineEndOpensTheFoldFirst) {
    load(NestedSectionsNote);
    fold(QStringLiteral("Second"));
    select(block(QStringLiteral("Second")).lineRange.end());
    QTest::keyClick(view.get(), Qt::Key_Return);
    // The new line goes between heading and body, where it can be seen only because the fold has
    // opened.
    EXPECT_TRUE(text().endsWith(QStringLiteral("# Second\n\nfour\n")));
    EXPECT_FALSE(block(QStringLiteral("Second")).isCollapsed);
}

TEST_F(NoteTextViewFoldingTest, CaretsStepOverAFoldedBody) {
    load(NestedSectionsNote);
    fold(QStringLiteral("Inner"));
    const MDHeaderBlock inner = block(QStringLiteral("Inner"));
    select(inner.lineRange.location + 3);
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_GE(view->selectedRange().location, inner.bodyRange.end());
    // Two units into "# Second", so that Up has to pass the hidden body to reach a line above it.
    select(inner.bodyRange.end() + 2);
    QTest::keyClick(view.get(), Qt::Key_Up);
    EXPECT_LE(view->selectedRange().location, inner.lineRange.end());
    // A caret put into the body from above goes to its end.
    select(inner.bodyRange.location + 2);
    EXPECT_EQ(view->selectedRange(), Range(inner.bodyRange.end(), 0));
}

TEST_F(NoteTextViewFoldingTest, LetterAtTheInsertionCaretLandsInTheBodyAndOpensTheFold) {
    load(NestedSectionsNote);
    fold(QStringLiteral("First"));
    view->headerFolding().beginCollapsedHeaderInsertion(block(QStringLiteral("First")));
    const std::int64_t end = block(QStringLiteral("First")).bodyRange.end();
    // The insertion caret sits at the end of First's body, at 37, although the section stays
    // folded.
    ASSERT_EQ(view->selectedRanges(), std::vector<Range>{Range(end, 0)});

    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_TRUE(block(QStringLiteral("First")).isCollapsed);
    EXPECT_TRUE(view->headerFolding().collapsedHeaderInsertionBlockID());
    QTest::keyClicks(view.get(), QStringLiteral("a"));
    EXPECT_EQ(text(),
              QStringLiteral("Intro\n# First\none\ntwo\n## Inner\nthree\n\na\n# Second\nfour\n"));
    EXPECT_FALSE(block(QStringLiteral("First")).isCollapsed);
    EXPECT_EQ(view->selectedRanges(), std::vector<Range>{Range(end + 2, 0)});
    EXPECT_TRUE(block(QStringLiteral("Second")).lineRange.length > 0);
}

TEST_F(NoteTextViewFoldingTest, RevealingARangeInsideAFoldOpensIt) {
    load(NestedSectionsNote);
    fold(QStringLiteral("First"));
    const std::int64_t three = text().indexOf(QStringLiteral("three"));
    // The word lies in Inner, which is not folded itself, so the fold to open is that of the
    // enclosing section.
    view->revealRange(Range(three, 5));
    EXPECT_FALSE(block(QStringLiteral("First")).isCollapsed);
    EXPECT_EQ(view->selectedRanges(), std::vector<Range>{Range(three, 5)});
    EXPECT_FALSE(isHidden(three));
}

} // namespace
} // namespace quillmar
