/*
 * Tests how folded markdown sections are marked, stored, restored and kept out of the caret's way,
 * with a fake host view in place of the editor. A test toggles a heading, the host's render parses
 * the text anew, and the test reads the new blocks, what the host was asked to do and the stored
 * state. A fold shows in the text's mark, in the rendered block and, for a note with a file, in
 * the application state. That state is cached in the process, so the fixture points it at a
 * temporary folder and drops the cache around each test.
 */
#include "editor/HeaderFolding.h"
#include "markdown/MarkdownOutline.h"
#include "platform/text/TextAttributes.h"
#include "storage/ApplicationStateStore.h"
#include "storage/ItemNames.h"
#include "support/TestSupport.h"
#include "textkit/QMTextStorage.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace quillmar {
namespace {

// Stands in for the note editor view: a real storage, selections that are
// taken as given, and a render that parses the text with the markdown
// engine and reports its header blocks as the editor's render does.
class FoldingHost : public HeaderFoldingView {
public:
    explicit FoldingHost(QUrl url = {})
        : url(std::move(url)) {}

    // The text goes in first because the render reads it back from the storage. Its empty
    // attributes mean that no fold mark of an earlier text survives a load, and noteDidLoad comes
    // before the first render, the one that brings stored folds back.
    void load(const QString& text) {
        storage->setAttributedString(AttributedString(text, {}));
        selection = {Range(0, 0)};
        folding.noteDidLoad();
        rerenderDocument(true);
    }
    // Headings are matched by the end of their line, so "First" finds "## First", and the first
    // match wins. The result is good only until the next render sets a new list; tests that use a
    // block beyond that take a copy.
    const MDHeaderBlock& block(const QString& title) const {
        for (const MDHeaderBlock& candidate : folding.renderedHeaderBlocks()) {
            if (storage->string()
                    .mid(candidate.lineRange.location, candidate.lineRange.length)
                    .endsWith(title))
                return candidate;
        }
        throw std::logic_error("no such heading");
    }
    // Carries the block exactly as given, so a test can also hand over one from before the last
    // render.
    MessageAttachmentPointer attachment(const MDHeaderBlock& block) const {
        return std::make_shared<MessageAttachment>(block.lineRange, MessageAttachmentType::header,
                                                   MDToken(), block);
    }
    // The mark sits on the heading's marker in the text, so it moves along when text is inserted
    // above.
    bool isMarked(const MDHeaderBlock& block) const {
        return storage->attribute(AttributeName::CollapsedHeader, block.markerRange.location)
            ->toBool();
    }
    // Writes to the storage without a render, so the blocks keep their old positions until the
    // caller renders.
    void insert(std::int64_t location, const QString& text) {
        (void)storage->replaceCharacters(Range(location, 0), text);
    }

    TextStorage* textStorage() const override { return storage.get(); }
    QUrl noteURL() const override { return url; }
    QList<Range> selectedRanges() const override { return selection; }
    // Tells the folding about the move, as the insertion caret ends when the selection leaves it.
    // Tests that assign to selection directly skip this on purpose or because no insertion caret
    // is shown.
    void setSelectedRanges(const QList<Range>& ranges) override {
        selection = ranges;
        folding.updateCollapsedHeaderInsertionCaret();
    }
    // The order matters: the blocks take their folded state from the old marks and the stored
    // state before that state is saved and the new list is set. The insertion caret comes last
    // because its place depends on the buttons, which are derived from the new blocks. The flag is
    // ignored, as each render here is a full one with an outline.
    void rerenderDocument(bool) override {
        const QString text = storage->string();
        const auto outline = MarkdownOutline::parsePieces(
            text, MarkdownOutline::defaultMinimumPieceLength, [] { return false; });
        const QList<MDHeaderBlock> blocks = folding.makeHeaderBlocks(outline->headings(), text);
        folding.saveFoldedHeaders(blocks);
        folding.setRenderedHeaderBlocks(blocks);
        folding.didRender(true);
        folding.updateCollapsedHeaderInsertionCaret();
        ++renders;
    }
    void scrollRangeToVisible(Range range) override { scrolled = range; }
    void showFindIndicatorForRange(Range range) override { flashed = range; }
    // A refusal leaves the text as it was and is reported by false, which lets a test play an
    // editor that takes no input.
    bool replaceText(Range range, const QString& text) override {
        if (refusesEdits)
            return false;
        return storage->replaceCharacters(range, text).has_value();
    }
    void makeFirstResponder() override { focused = true; }
    std::optional<QRectF> frameInSuperview() const override { return QRectF(0, 0, 400, 1000); }
    std::optional<QPointF> superviewPointFromWindow(QPointF point) const override {
        return point - QPointF(0, 50);
    }
    // One button per folded heading, 24 points below the previous one.
    QList<EllipsisButton> ellipsisButtons() const override {
        QList<EllipsisButton> buttons;
        for (const MDHeaderBlock& block : folding.collapsedHeaderBlocks())
            buttons.append(
                {QRectF(120, 24.0 * buttons.size(), 16, buttonHeight), false, attachment(block)});
        return buttons;
    }
    double baseFontPointSize() const override { return 13; }
    void showInsertionCaret(const QRectF& frame) override { caret = frame; }
    void hideInsertionCaret() override { caret.reset(); }

    std::shared_ptr<QMTextStorage> storage = std::make_shared<QMTextStorage>();
    QUrl url;
    QList<Range> selection;
    // Gets a reference to this host while it is still being built, so it stands after the storage,
    // URL and selection. The members below it do not exist yet when its constructor runs.
    HeaderFolding folding{*this};
    int renders = 0;
    // Empty until the folding asks for a scroll or a flash, so a test can tell no request from a
    // request for an empty range.
    std::optional<Range> scrolled;
    std::optional<Range> flashed;
    bool refusesEdits = false;
    bool focused = false;
    double buttonHeight = 20;
    std::optional<QRectF> caret;
};

// 47 units long. The line of First runs from 14 to 22, without its line break, and its body from
// 23 to 31, which is also where the line of Second begins. The body of Second runs from 41 to the
// end at 47.
const QString TwoSectionNote =
    QStringLiteral("# Title\nintro\n## First\none\ntwo\n## Second\nthree\n");

// Keeps the application state in a temporary folder of its own.
class HeaderFoldingTest : public ::testing::Test {
protected:
    // The cache is dropped after the folder is changed, so that the next read goes to the new
    // folder and finds no state from an earlier test.
    void SetUp() override {
        previous = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", folder.path().toUtf8());
        ApplicationStateStore::discardCachedState();
    }
    void TearDown() override {
        qputenv("XDG_DATA_HOME", previous);
        ApplicationStateStore::discardCachedState();
    }
    // The detour through the parent folder gives a path that differs from its standardized form,
    // so a lookup by notePath() succeeds only if the state is kept under the standardized one.
    QUrl noteUrl() const { return QUrl::fromLocalFile(folder.filePath("notes/../notes/a.md")); }
    QString notePath() const { return standardizedPath(noteUrl()); }

    test::TemporaryFolder folder;
    QByteArray previous;
};

TEST_F(HeaderFoldingTest, FoldPersistsAndIsRestoredWhenTheNoteIsOpenedAgain) {
    {
        FoldingHost host(noteUrl());
        host.load(TwoSectionNote);
        // A caret in the title line, outside the section to be folded, which the toggle has to
        // leave where it is.
        host.selection = {Range(2, 0)};
        host.folding.toggleHeaderFold(host.attachment(host.block("First")));

        const MDHeaderBlock first = host.block("First");
        EXPECT_TRUE(first.isCollapsed);
        EXPECT_TRUE(host.isMarked(first));
        EXPECT_EQ(host.folding.collapsedBodyRanges(), QList<Range>{first.bodyRange});
        EXPECT_EQ(host.selection, QList<Range>{Range(2, 0)});
        EXPECT_EQ(ApplicationStateStore::foldedHeaders(notePath()),
                  (QHash<QString, bool>{{first.id, true}}));
    }
    // A new process reads the state file.
    ApplicationStateStore::discardCachedState();
    ASSERT_TRUE(QFile::exists(folder.filePath("com.corvantis.Quillmar/Cache/file_states.json")));
    FoldingHost reopened(noteUrl());
    reopened.load(TwoSectionNote);
    EXPECT_TRUE(reopened.block("First").isCollapsed);
    EXPECT_FALSE(reopened.block("Second").isCollapsed);
    EXPECT_TRUE(reopened.isMarked(reopened.block("First")));

    reopened.folding.toggleHeaderFold(reopened.attachment(reopened.block("First")));
    EXPECT_FALSE(reopened.block("First").isCollapsed);
    EXPECT_FALSE(reopened.isMarked(reopened.block("First")));
    EXPECT_TRUE(ApplicationStateStore::foldedHeaders(notePath()).isEmpty());
    // Opening the last fold removes the note's whole entry instead of leaving an empty one behind.
    EXPECT_FALSE(ApplicationStateStore::fileStates().contains(notePath()));
}

TEST_F(HeaderFoldingTest, MarksKeepFoldsWhenTextAboveMovesTheHeadings) {
    FoldingHost host(noteUrl());
    host.load(TwoSectionNote);
    host.folding.toggleHeaderFold(host.attachment(host.block("First")));
    host.folding.toggleHeaderFold(host.attachment(host.block("Second")));
    const QString oldFirst = host.block("First").id;

    // 16 units go in on top, so First moves from 14 to 30 and its id changes with it. The stored
    // ids no longer fit either heading; the marks carry the folds over, and the render stores them
    // again under the new ids.
    host.insert(0, QStringLiteral("New line on top\n"));
    host.rerenderDocument(true);
    EXPECT_TRUE(host.block("First").isCollapsed);
    EXPECT_TRUE(host.block("Second").isCollapsed);
    EXPECT_NE(host.block("First").id, oldFirst);
    EXPECT_EQ(
        ApplicationStateStore::foldedHeaders(notePath()),
        (QHash<QString, bool>{{host.block("First").id, true}, {host.block("Second").id, true}}));
}

TEST_F(HeaderFoldingTest, NoteWithoutFileKeepsFoldsOnlyWhileOpen) {
    FoldingHost host;
    host.load(TwoSectionNote);
    host.folding.toggleHeaderFold(host.attachment(host.block("First")));
    EXPECT_TRUE(host.block("First").isCollapsed);
    EXPECT_TRUE(ApplicationStateStore::fileStates().isEmpty());
    EXPECT_FALSE(QFile::exists(folder.filePath("com.corvantis.Quillmar/Cache/file_states.json")));

    // The same text in a new host starts unfolded, because without a file there is no path to
    // store the fold under.
    FoldingHost again;
    again.load(TwoSectionNote);
    EXPECT_FALSE(again.block("First").isCollapsed);
}

TEST_F(HeaderFoldingTest, WithoutHeaderTogglesNothingFoldsOrMoves) {
    FoldingHost host(noteUrl());
    host.load(TwoSectionNote);
    host.folding.toggleHeaderFold(host.attachment(host.block("First")));
    // A copy, since the render below leaves no blocks to look up.
    const MDHeaderBlock folded = host.block("First");
    host.folding.setAllowsHeaderToggles(false);
    // The mark goes as soon as toggles are switched off, before any render.
    EXPECT_FALSE(host.isMarked(folded));
    host.rerenderDocument(true);
    EXPECT_TRUE(host.folding.renderedHeaderBlocks().isEmpty());

    host.folding.toggleHeaderFold(host.attachment(folded));
    EXPECT_FALSE(host.isMarked(folded));
    // Position 24, just inside the body of First. With toggles allowed it would be moved back to
    // the heading's line end at 22.
    const QList<Range> inside{Range(folded.bodyRange.location + 1, 0)};
    EXPECT_EQ(host.folding.adjustedCursorRanges(inside, {}), inside);
    host.selection = inside;
    EXPECT_FALSE(host.folding.unfoldHeadersBeforeDeletion(false));
    EXPECT_TRUE(host.folding.collapsedHeadersAffected(QStringLiteral("x")).isEmpty());
}

// A folded block with its body at 100, 7 units long, under a heading line
// ending at 99, as the caret rules are stated.
class CaretAdjustmentTest : public HeaderFoldingTest {
protected:
    // The blocks are made by hand so that the cases can use round positions. The text is 300 plain
    // letters without a heading, so a render would drop both blocks; these tests call only what
    // works on the list as set.
    void SetUp() override {
        HeaderFoldingTest::SetUp();
        host.storage->setAttributedString(AttributedString(QString(300, u'x'), {}));
        MDHeaderBlock block{QStringLiteral("90:1"), 1,   Range(90, 1), Range(90, 9),
                            Range(100, 7),          true};
        MDHeaderBlock later{QStringLiteral("200:2"), 2,   Range(200, 2), Range(200, 9),
                            Range(210, 20),          true};
        host.folding.setRenderedHeaderBlocks({block, later});
    }
    FoldingHost host;
};

TEST_F(CaretAdjustmentTest, CaretsLeaveFoldedBodiesByWhereTheyCameFrom) {
    struct Case {
        std::int64_t proposed;
        std::optional<std::int64_t> previous;
        std::int64_t expected;
    };
    // A caret inside the body is carried over the fold in the direction it was moving: from 50 to
    // 102 it goes on to 107, from 150 to 101 it goes back to 99. Without a previous place the
    // nearer end wins, and 103, which is 4 from both, goes to 107. The body's start at 100 counts
    // as inside; 99 and 107 are outside and stay.
    const Case cases[] = {
        {100, {}, 99},  {101, {}, 99},  {102, {}, 99},  {103, {}, 107},
        {106, {}, 107}, {100, 50, 107}, {102, 95, 107}, {106, 99, 107},
        {101, 150, 99}, {105, 107, 99}, {107, {}, 107}, {99, {}, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.proposed << " from " << (c.previous ? *c.previous : -1));
        const QList<Range> previous =
            c.previous ? QList<Range>{Range(*c.previous, 0)} : QList<Range>{};
        EXPECT_EQ(host.folding.adjustedCursorRanges({Range(c.proposed, 0)}, previous),
                  QList<Range>{Range(c.expected, 0)});
    }
}

// A selection's start inside a body moves to that body's end, and so does its end, which is why
// 103 to 215 becomes 107 to 230. In the last check 212 has no previous range of its own and uses
// the one at 300, past its body, so it goes back to the heading's line end at 209.
TEST_F(CaretAdjustmentTest, SelectionsStretchOverFoldedBodies) {
    // From inside one folded body to inside the next: first body's end to the second's.
    EXPECT_EQ(host.folding.adjustedCursorRanges({Range::fromBounds(103, 215)}, {}),
              QList<Range>{Range::fromBounds(107, 230)});
    // Wholly inside one body: empty, at the end without history.
    EXPECT_EQ(host.folding.adjustedCursorRanges({Range(101, 2)}, {}), QList<Range>{Range(107, 0)});
    // The previous place makes no difference to a selection: a plain caret at 101 coming from 150
    // would go to 99, but this one still ends at 107.
    EXPECT_EQ(host.folding.adjustedCursorRanges({Range(101, 2)}, {Range(150, 0)}),
              QList<Range>{Range(107, 0)});
    // Several ranges keep their number and order; extra ones use the last previous.
    EXPECT_EQ(host.folding.adjustedCursorRanges({Range(50, 0), Range(104, 0), Range(212, 0)},
                                                {Range(40, 0), Range(300, 0)}),
              (QList<Range>{Range(50, 0), Range(99, 0), Range(209, 0)}));
}

TEST_F(HeaderFoldingTest, DeletionOpensOnlyFoldsItReachesInto) {
    FoldingHost host(noteUrl());
    host.load(TwoSectionNote);
    host.folding.toggleHeaderFold(host.attachment(host.block("First")));
    const MDHeaderBlock first = host.block("First");

    // Forward delete at the heading's line end takes the line break, outside the body.
    host.selection = {Range(first.lineRange.end(), 0)};
    // The character taken is the line break at 22, and the body only starts at 23. False means
    // that no fold had to be opened.
    EXPECT_FALSE(host.folding.unfoldHeadersBeforeDeletion(true));
    EXPECT_TRUE(host.block("First").isCollapsed);

    // Backspace at the body's end reaches its last character.
    host.selection = {Range(first.bodyRange.end(), 0)};
    EXPECT_EQ(host.folding.deletionRanges(false),
              QList<Range>{Range(first.bodyRange.end() - 1, 1)});
    // Backspace at 31 takes the character at 30, the last one of the body, so the fold is opened
    // first. The caret stays at 31, ready for the deletion.
    EXPECT_TRUE(host.folding.unfoldHeadersBeforeDeletion(false));
    EXPECT_FALSE(host.block("First").isCollapsed);
    EXPECT_EQ(host.selection, QList<Range>{Range(first.bodyRange.end(), 0)});
    EXPECT_TRUE(ApplicationStateStore::foldedHeaders(notePath()).isEmpty());
}

TEST_F(HeaderFoldingTest, InsertionReachingIntoAFoldedBodyFindsItsHeading) {
    FoldingHost host(noteUrl());
    host.load(TwoSectionNote);
    host.folding.toggleHeaderFold(host.attachment(host.block("First")));
    const MDHeaderBlock first = host.block("First");
    const QString letter = QStringLiteral("a");
    const QString newline = QStringLiteral("\n");
    struct Case {
        const char* name;
        Range selection;
        const QString& text;
        bool affected;
    };
    // What is typed matters only at the heading's line end: a letter at 22 still belongs to the
    // heading, while a line break there pushes what follows into the body. The last case selects
    // 17 to 25 and so reaches past the body's start at 23. A caret at 31 is already behind the
    // body.
    const Case cases[] = {
        {"return at the heading's line end", Range(first.lineRange.end(), 0), newline, true},
        {"letter at the heading's line end", Range(first.lineRange.end(), 0), letter, false},
        {"caret inside the body", Range(first.bodyRange.location + 1, 0), letter, true},
        {"caret at the body's end", Range(first.bodyRange.end(), 0), letter, false},
        {"selection into the body", Range(first.lineRange.location + 3, first.lineRange.length),
         letter, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.selection = {c.selection};
        const QList<MDHeaderBlock> affected = host.folding.collapsedHeadersAffected(c.text);
        EXPECT_EQ(affected, c.affected ? QList<MDHeaderBlock>{first} : QList<MDHeaderBlock>{});
    }
    // Opening the fold for the line break leaves the caret at the line end, where the break is to
    // go.
    host.selection = {Range(first.lineRange.end(), 0)};
    EXPECT_TRUE(host.folding.openFolds(host.folding.collapsedHeadersAffected(newline), true));
    EXPECT_FALSE(host.block("First").isCollapsed);
    EXPECT_EQ(host.selection, QList<Range>{Range(first.lineRange.end(), 0)});
}

TEST_F(HeaderFoldingTest, RevealingARangeOpensItsFoldSelectsAndFlashesIt) {
    FoldingHost host(noteUrl());
    host.load(TwoSectionNote);
    host.folding.toggleHeaderFold(host.attachment(host.block("First")));
    const MDHeaderBlock first = host.block("First");
    const int renders = host.renders;

    // Runs from 45 to 50 in a text of 47 units. A range that does not fit is ignored whole, not
    // clipped, so there is neither a render nor a scroll.
    host.folding.revealRange(Range(host.storage->length() - 2, 5));
    EXPECT_EQ(host.renders, renders);
    EXPECT_FALSE(host.scrolled);

    const Range inside(first.bodyRange.location + 2, 0);
    host.folding.revealRange(inside);
    EXPECT_FALSE(host.block("First").isCollapsed);
    EXPECT_EQ(host.selection, QList<Range>{inside});
    EXPECT_EQ(host.scrolled, inside);
    // The selection and the scroll are done when revealRange returns, but the flash comes later
    // from the event loop, so it is not there yet and has to be waited for.
    EXPECT_FALSE(host.flashed);
    EXPECT_TRUE(test::waitUntil([&] { return host.flashed == inside; }));
}

TEST_F(HeaderFoldingTest, MarkersOutsideTheTextAreClippedOrIgnored) {
    FoldingHost host;
    host.load(QStringLiteral("# Title"));
    // The text has 7 units, so 5 to 15 is cut to 5 to 7, the range found at the end. The next
    // three leave no mark: one starts at the end of the text, one starts before it, even though it
    // would overlap the first two units, and one is empty.
    host.folding.setCollapsedMark(true, Range(5, 10));
    EXPECT_TRUE(host.storage->attribute(AttributeName::CollapsedHeader, 6)->toBool());
    host.folding.setCollapsedMark(true, Range(7, 1));
    host.folding.setCollapsedMark(true, Range(-1, 3));
    host.folding.setCollapsedMark(true, Range(0, 0));
    EXPECT_EQ(host.folding.collapsedHeaderMarkRanges(), QList<Range>{Range(5, 2)});
}

class InsertionCaretTest : public HeaderFoldingTest {
protected:
    // The host has no URL, so the fold made here is never stored. Each test starts with First
    // folded, Second open and no insertion caret.
    void SetUp() override {
        HeaderFoldingTest::SetUp();
        host.load(TwoSectionNote);
        host.folding.toggleHeaderFold(host.attachment(host.block("First")));
    }
    // The first folded heading's button is at (120, 0, 16, height) in the
    // superview, which lies 50 points below the window's origin.
    bool clickBeside(double x, double y) {
        // Adds the 50 points that the host takes off again, so tests can give positions in the
        // superview, where the buttons are.
        return host.folding.handleClickBesideEllipsis(QPointF(x, y + 50));
    }
    FoldingHost host{QUrl()};
};

// The button covers 120 to 136 across and 0 to 20 down. A click 3 points above it is still taken
// as beside it, one 5 points below is not.
TEST_F(InsertionCaretTest, ClickBesideTheEllipsisPutsTheCaretAfterTheFoldedSection) {
    EXPECT_FALSE(clickBeside(130, 10)); // on the button itself
    EXPECT_FALSE(clickBeside(200, 25)); // below the button and its slop
    EXPECT_FALSE(clickBeside(401, 10)); // beyond the editor
    ASSERT_TRUE(clickBeside(200, -3));

    const MDHeaderBlock first = host.block("First");
    EXPECT_TRUE(host.focused);
    EXPECT_EQ(host.selection, QList<Range>{Range(first.bodyRange.end(), 0)});
    // The position alone would not do: 31 is the end of the folded body and also the start of the
    // line of Second. The block id tells that the caret belongs to the fold.
    EXPECT_EQ(host.folding.collapsedHeaderInsertionBlockID(), first.id);
    // 4 points right of the button's edge at 136, and 17 high around the button's middle at 10, so
    // its top is at 1.5.
    EXPECT_EQ(host.caret, QRectF(140, 10 - 8.5, 1, 17));

    // Beside a smaller button the caret is as high as the button.
    host.buttonHeight = 12;
    // The host does not report a change of button height, so the caret is placed anew by hand. The
    // height is now 12, the lesser of 17 and the button's.
    host.folding.updateCollapsedHeaderInsertionCaret();
    EXPECT_EQ(host.caret, QRectF(140, 0, 1, 12));

    // Moving the caret elsewhere ends it.
    host.setSelectedRanges({Range(0, 0)});
    EXPECT_FALSE(host.folding.collapsedHeaderInsertionBlockID());
    EXPECT_FALSE(host.caret);
}

TEST_F(InsertionCaretTest, ReturnsKeepTheFoldAndALetterOpensIt) {
    // The last section, folded to the end of the text; its button stands
    // second, 24 points lower.
    host.folding.toggleHeaderFold(host.attachment(host.block("Second")));
    // Without an insertion caret the text is not taken, and false leaves it to ordinary typing.
    EXPECT_FALSE(host.folding.insertAfterCollapsedHeader(QStringLiteral("\n")));
    ASSERT_TRUE(clickBeside(200, 29));
    const std::int64_t end = host.block("Second").bodyRange.end();
    ASSERT_EQ(end, host.storage->length());

    EXPECT_TRUE(host.folding.insertAfterCollapsedHeader(QStringLiteral("\n")));
    EXPECT_TRUE(host.folding.insertAfterCollapsedHeader(QStringLiteral("\n")));
    EXPECT_TRUE(host.storage->string().endsWith(QStringLiteral("three\n\n\n")));
    EXPECT_TRUE(host.block("Second").isCollapsed);
    // Both line breaks join the folded body, which grows from 47 to 49, and the caret follows its
    // end. The heading did not move, so the insertion caret stays with the same block.
    EXPECT_EQ(host.block("Second").bodyRange.end(), end + 2);
    EXPECT_EQ(host.selection, QList<Range>{Range(end + 2, 0)});
    EXPECT_EQ(host.folding.collapsedHeaderInsertionBlockID(), host.block("Second").id);
    EXPECT_EQ(host.caret, QRectF(140, 34 - 8.5, 1, 17));

    EXPECT_TRUE(host.folding.insertAfterCollapsedHeader(QStringLiteral("a")));
    EXPECT_TRUE(host.storage->string().endsWith(QStringLiteral("three\n\n\na")));
    EXPECT_FALSE(host.block("Second").isCollapsed);
    EXPECT_TRUE(host.block("First").isCollapsed);
    // The letter went in at 49, the end of the text, where no heading follows, so no line break is
    // added and the caret stands right behind the letter.
    EXPECT_EQ(host.selection, QList<Range>{Range(end + 3, 0)});
    EXPECT_FALSE(host.folding.collapsedHeaderInsertionBlockID());
    EXPECT_FALSE(host.caret);
}

// The caret is at 31, directly before "## Second". A letter put there alone would give "a##
// Second" and spoil that heading, so a line break goes in with it. The body grows by 2, while the
// caret moves by 1 and stays between the letter and the break.
TEST_F(InsertionCaretTest, LetterBeforeTheNextHeadingGetsALineInTheBodyAndOpensTheFold) {
    ASSERT_TRUE(clickBeside(200, 5));
    const std::int64_t end = host.block("First").bodyRange.end();
    ASSERT_TRUE(host.storage->string().mid(end).startsWith(QStringLiteral("## Second")));

    EXPECT_TRUE(host.folding.insertAfterCollapsedHeader(QStringLiteral("a")));
    EXPECT_EQ(host.storage->string(),
              QStringLiteral("# Title\nintro\n## First\none\ntwo\na\n## Second\nthree\n"));
    EXPECT_FALSE(host.block("First").isCollapsed);
    EXPECT_EQ(host.block("First").bodyRange.end(), end + 2);
    EXPECT_EQ(host.selection, QList<Range>{Range(end + 1, 0)});
    EXPECT_FALSE(host.folding.collapsedHeaderInsertionBlockID());
}

// Having no headings for the moment must not be taken for a note whose folds were all opened, or
// the stored fold would be lost before the outline is ready.
TEST_F(HeaderFoldingTest, RenderWithoutAnOutlineKeepsTheStoredFolds) {
    FoldingHost host(noteUrl());
    host.load(TwoSectionNote);
    host.folding.toggleHeaderFold(host.attachment(host.block("First")));
    const QHash<QString, bool> stored = ApplicationStateStore::foldedHeaders(notePath());
    ASSERT_EQ(stored.size(), 1);

    // A render while the outline of a long note is still being built has no
    // headings to go by.
    host.folding.noteDidLoad();
    host.folding.setRenderedHeaderBlocks(host.folding.makeHeaderBlocks({}, host.storage->string()));
    host.folding.didRender(false);
    EXPECT_EQ(ApplicationStateStore::foldedHeaders(notePath()), stored);

    // The render that has the outline finds the fold again.
    host.rerenderDocument(true);
    EXPECT_TRUE(host.block("First").isCollapsed);
}

TEST_F(InsertionCaretTest,
       EditOnAFoldedHeadingsLineLeavesAPendingInsertionWhileTheCaretStaysThere) {
    const MDHeaderBlock first = host.block("First");
    // Position 18, within the line of First, which runs from 14 to 22. An edit there keeps the
    // fold and shows no insertion caret, but the heading is remembered by its id and its marker's
    // position.
    const std::int64_t onLine = first.lineRange.location + 4;
    host.folding.finishCollapsedHeaderEdit(first, onLine, 1, QStringLiteral("x"),
                                           {Range(onLine + 1, 0)}, false, true);
    EXPECT_TRUE(host.block("First").isCollapsed);
    EXPECT_FALSE(host.folding.collapsedHeaderInsertionBlockID());
    const HeaderFolding::PendingInsertion pending{first.id, first.markerRange.location};
    EXPECT_EQ(host.folding.pendingCollapsedHeaderInsertion(), pending);

    // Several carets: not honoured now, but kept.
    host.selection = {Range(onLine, 0), Range(0, 0)};
    EXPECT_FALSE(host.folding.validPendingCollapsedHeaderInsertion());
    // The line's end at 22 still counts as on the line, so the pending insertion is honoured
    // again.
    host.selection = {Range(first.lineRange.end(), 0)};
    EXPECT_EQ(host.folding.validPendingCollapsedHeaderInsertion(), pending);
    // The caret left the heading's line: dropped for good.
    host.selection = {Range(0, 0)};
    // The question itself drops the pending insertion: assigning the selection directly tells the
    // folding nothing. Going back to the line afterwards does not revive it.
    EXPECT_FALSE(host.folding.validPendingCollapsedHeaderInsertion());
    host.selection = {Range(onLine, 0)};
    EXPECT_FALSE(host.folding.validPendingCollapsedHeaderInsertion());
}

TEST_F(InsertionCaretTest, EditWhoseHeadingIsGoneEndsTheInsertionCaret) {
    ASSERT_TRUE(clickBeside(200, 5));
    MDHeaderBlock gone = host.block("First");
    // An id that matches no rendered block plays a heading that the edit destroyed. The insertion
    // caret started by the click has to end, but the selection given with the edit is still
    // applied.
    gone.id = QStringLiteral("no such heading");
    host.folding.finishCollapsedHeaderEdit(gone, 0, 1, QStringLiteral("x"), {Range(1, 0)}, true,
                                           true);
    EXPECT_FALSE(host.folding.collapsedHeaderInsertionBlockID());
    EXPECT_FALSE(host.folding.pendingCollapsedHeaderInsertion());
    EXPECT_FALSE(host.caret);
    EXPECT_EQ(host.selection, QList<Range>{Range(1, 0)});
}

TEST_F(InsertionCaretTest, RefusedInputIsSwallowed) {
    ASSERT_TRUE(clickBeside(200, 5));
    const QString before = host.storage->string();
    host.refusesEdits = true;
    // True although nothing was written: the input counts as handled, so the caller does not go on
    // to insert the letter in the ordinary way. The insertion caret stays for another try.
    EXPECT_TRUE(host.folding.insertAfterCollapsedHeader(QStringLiteral("x")));
    EXPECT_EQ(host.storage->string(), before);
    EXPECT_TRUE(host.folding.collapsedHeaderInsertionBlockID());
}

} // namespace
} // namespace quillmar
