/*
 * Checks that an edit or a caret move restyles only the text it affects, and that the outline
 * catches up with edits made directly in the storage. The tests first bring the note to a settled
 * state, then start recording didStyleRanges and make one change. Recording must begin after
 * loading, or the ranges of the first render would be counted too.
 */
#include "NoteEditorFixture.h"

#include <QSignalSpy>

namespace quillmar {
namespace {

using test::NoteEditorFixture;

// A note of at least length units: sections of paragraphs with inline
// markup, lists and fenced code.
QString longNote(qsizetype length) {
    static const QString section =
        QStringLiteral("## Section\n\nA paragraph with **bold**, *emphasis* and `code` in it.\n\n"
                       "- first item\n- second item\n\n```\nlet x = 1\n```\n\n");
    QString text;
    text.reserve(length + section.size());
    while (text.size() < length)
        text += section;
    return text;
}

// Collects the ranges a view reports from construction on. The connected lambda holds this, so the
// object must stay where it is and live for as long as the view may style.
class StyledRanges {
public:
    explicit StyledRanges(NoteTextView& view) {
        QObject::connect(&view, &NoteTextView::didStyleRanges, &view,
                         [this](const QList<Range>& ranges) { styled.append(ranges); });
    }
    // A stretch styled twice counts twice, so repeated work shows in the sum as well.
    std::int64_t total() const {
        std::int64_t sum = 0;
        for (const Range range : styled)
            sum += range.length;
        return sum;
    }
    QList<Range> styled;
};

class NoteTextViewFormattingTest : public NoteEditorFixture {};

TEST_F(NoteTextViewFormattingTest, TypingRestylesOnlyTheReparsedBlock) {
    const QString note = longNote(100'000);
    view->setContent(note);
    ASSERT_TRUE(finishChunks());
    ASSERT_EQ(view->formattedRanges().ranges(), QList<Range>{Range(0, note.size())});

    const std::int64_t middle = note.indexOf(QStringLiteral("emphasis"), note.size() / 2);
    select(middle);
    StyledRanges styled(*view);
    view->insertText(QStringLiteral("x"));

    ASSERT_FALSE(styled.styled.isEmpty());
    // Runs from the start of the line to past the blank line after it, 57 units in all. The limit
    // below is thus 228 units in a note of over 100'000.
    const Range paragraph =
        Range::fromBounds(note.lastIndexOf(u'\n', middle) + 1, note.indexOf(u'\n', middle) + 2);
    for (const Range range : styled.styled) {
        EXPECT_LE(range.location, middle);
        EXPECT_GE(range.end(), middle + 1);
    }
    // No more than the paragraph and the lines the parse had to look at.
    EXPECT_LT(styled.total(), 4 * paragraph.length);
    // Still a single range, one unit longer, so the typed character is styled and has left no gap.
    EXPECT_EQ(view->formattedRanges().ranges(), QList<Range>{Range(0, note.size() + 1)});
    EXPECT_TRUE(view->isFormatted());
    // The "x" took the place at middle, so this is the first letter of the old word, still in
    // italics.
    EXPECT_TRUE(attribute(AttributeName::Font, middle + 1).value<QFont>().italic());
}

TEST_F(NoteTextViewFormattingTest, MovingTheCaretRevealsAndHidesOnlyThatLine) {
    const QString note = QStringLiteral("First **bold** line\nSecond line *with* words\nThird\n");
    // The caret starts at the very end, away from the first line, so the markers of that line
    // begin hidden.
    view->setContent(note, nullptr, {Range(note.size(), 0)});
    const std::int64_t bold = note.indexOf(QStringLiteral("bold"));
    const std::int64_t secondLine = note.indexOf(QStringLiteral("Second"));
    const QFont hidden = *view->noWidthFont();
    ASSERT_EQ(attribute(AttributeName::Font, bold - 1).value<QFont>(), hidden);

    StyledRanges styled(*view);
    // The caret goes to 9, inside the first line. Just the 20 units of that line are restyled, and
    // the marker at 7 gets a visible font.
    select(bold + 1);
    EXPECT_EQ(styled.styled, QList<Range>{Range(0, secondLine)});
    EXPECT_NE(attribute(AttributeName::Font, bold - 1).value<QFont>(), hidden);

    // Between two words that stay hidden: nothing is restyled.
    styled.styled.clear();
    // From 9 to 10 the caret stays in the line that is already revealed.
    select(bold + 2);
    EXPECT_TRUE(styled.styled.isEmpty());

    select(note.size());
    EXPECT_EQ(styled.styled, QList<Range>{Range(0, secondLine)});
    EXPECT_EQ(attribute(AttributeName::Font, bold - 1).value<QFont>(), hidden);
}

TEST_F(NoteTextViewFormattingTest, TwoEditsBeforeTheUpdatePassAreAppliedAsOne) {
    const QString note = longNote(5'000);
    view->setContent(note);
    ASSERT_TRUE(finishChunks());
    // Edits made past the update pass, as another component's would be.
    (void)storage().replaceCharacters(Range(10, 0), QStringLiteral("a"));
    (void)storage().replaceCharacters(Range(20, 1), QString());
    // The insertion alone covers 10 to 11 and adds one unit. The removal at 20, a position counted
    // with the inserted letter in place, stretches the end to 20 and brings the change in length
    // back to 0.
    ASSERT_EQ(view->editorOutline().pendingTextEdit(), (TextEdit{10, 20, 0}));
    EXPECT_FALSE(view->isOutlineInSync());

    EXPECT_TRUE(view->applyPendingEdit());
    EXPECT_TRUE(view->isOutlineInSync());
    // Comparing the full text shows that the merged edit covers both changes, as an outline that
    // missed one would hold different text.
    EXPECT_EQ(view->editorOutline().outline()->text(), text());
}

} // namespace
} // namespace quillmar
