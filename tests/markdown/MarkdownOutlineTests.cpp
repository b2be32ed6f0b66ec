/*
 * Checks that the outline of a text, with its multi-line blocks, headings, open end and reference
 * URLs, comes out the same however the text is cut into pieces. The yardstick is a parse of the
 * text as one piece; other builds cut it, parse the pieces and merge them, and must give an equal
 * outline. Small tests fix the rules for line ends, aligned ranges, trusted ends and cut points
 * with exact offsets. Larger ones use generated notes, hand-picked constructs and random cuts, and
 * others cover cancelling, the token limit and the processor count.
 */
#include "GeneratedNotes.h"
#include "OutlineTestSupport.h"
#include "TokenDescription.h"
#include "markdown/MDMarkdownParser.h"
#include "markdown/MarkdownOutline.h"

#include <QRandomGenerator>
#include <atomic>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

// The outline of a text parsed as one piece: what every build must equal.
MarkdownOutline wholeOutline(const QString& text) {
    // A minimum piece size one above the text's length leaves no room for a cut. The result can be
    // dereferenced without a check because nothing cancels the build and no token limit is given.
    return *MarkdownOutline::parsePieces(text, text.size() + 1, test::neverCancel, 1);
}

// The outline merged from pieces cut at the given points (0, line ends in
// increasing order, the text's length).
MarkdownOutline mergedAt(const QString& text, const std::vector<qsizetype>& cuts) {
    MDMarkdownParser parser;
    parser.setContent(text);
    // The URLs are collected from the whole text before any piece is parsed, because a reference
    // in one piece may be defined in another.
    const QHash<QString, QString> referenceURLs = parser.referenceURLs();
    QList<MarkdownOutline::PieceParse> pieces;
    // Neighbouring cut points bound a piece, so n points give n - 1 pieces. The last argument of
    // pieceParse is true for the final piece alone: with the cuts 0, 10 and 25, index 1 gives 1 +
    // 2 == 3.
    for (std::size_t index = 0; index + 1 < cuts.size(); ++index) {
        const MarkdownOutline::Part part(text, Range::fromBounds(cuts[index], cuts[index + 1]));
        pieces.append(MarkdownOutline::pieceParse(part, referenceURLs, index + 2 == cuts.size()));
    }
    return *MarkdownOutline::merge(pieces, text, referenceURLs, test::neverCancel);
}

// The outline merged from pieces cut at the line ends after every step units,
// wherever they fall (inside fences, tables and comments too).
MarkdownOutline mergedAtEvery(const QString& text, qsizetype step) {
    std::vector<qsizetype> cuts{0};
    for (qsizetype target = step; target < text.size(); target += step) {
        const qsizetype cut = MarkdownOutline::lineEnd(target, text);
        // Several targets in one long line lead to the same line end, and a target in the last
        // line leads to the text's end, which is added after the loop. The check keeps the cuts
        // strictly increasing: in ab, line break, cd with a step of 1, the targets 1 and 3 both
        // give 3, and 4 gives 5, which is dropped here.
        if (cut > cuts.back() && cut < text.size()) {
            cuts.push_back(cut);
        }
    }
    cuts.push_back(text.size());
    return mergedAt(text, cuts);
}

// Every place a build may cut a text: the starts of its lines after 0.
std::vector<qsizetype> lineStarts(const QString& text) {
    std::vector<qsizetype> starts;
    for (qsizetype index = 1; index < text.size(); ++index) {
        // lineEnd gives a position back unchanged when it already follows a whole line break,
        // which makes it a test for line starts. In ab, line break, cd, that holds for 3 but not
        // for 1, which moves on to 3.
        if (MarkdownOutline::lineEnd(index, text) == index) {
            starts.push_back(index);
        }
    }
    return starts;
}

QList<qsizetype> levels(const QList<MDToken>& headings) {
    QList<qsizetype> result;
    for (const MDToken& heading : headings) {
        result.append(MarkdownOutline::headingLevel(heading));
    }
    return result;
}

// Constructs that may span lines, or that decide whether a piece's parse
// reaches its end, with the characters that join their markers into others.
QStringList multiLineConstructs() {
    // Several entries leave a comment or fence open, so that whatever is joined after them changes
    // meaning. The last three vary the line break, with CR LF, the Unicode separators, vertical
    // tab and form feed, since a cut depends on what counts as the end of a line.
    return {
        u"<!-- a\nb -->"_s,
        u"<!-->\uFE0F\n-->"_s,         // ">" with a variation selector is no ">"
        u"<!-- a\n\u0600-->\nb -->"_s, // a prepended mark joins the "-"
        u"<!-- a -->\u0301\nb\n-->"_s, // and a combining mark the ">"
        u"<!-- a -->\n<!-- b\nc -->"_s,
        u"<!---->\n<!-- open\nto the end"_s,
        u"<!-- never closed\n# h\n"_s,
        u"a -->\n<!-- b\n-->"_s,
        u"<div>\ntext <b>x\n</b></div>"_s,
        u"```\n# code\n```"_s,
        u"~~~~ info\n~~~\n# code\n  ~~~~  "_s,
        u"   ```\n# x\n   ```\n# after"_s,
        u"```\u0301\n# not code\n```"_s,
        u"```a|b\n|-|-|\n```"_s,
        u"```\ncode open to the end\n# x"_s,
        u"---\ntitle: x\ntags: [a]\n---\n# body"_s,
        u"a | b\n--|--\n1 | 2\n3 | 4\n\nafter"_s,
        u"| a |\uFE0F b |\n|---|---|\n| 1 | 2 |"_s,
        u"x\n| h | i |\n| :-- | --: |\n| 1 | 2 |\n    | 3 | 4 |"_s,
        u"- a\n- [ ] b\n  - c\n1. d"_s,
        u"> q\n> > r\n> - s"_s,
        u"[r]: /u\nsee [r] and [x][r]\n[^f]: note"_s,
        u"[a](b\nc) **d\ne** `f\ng`"_s,
        u"# a\r\n```\r\n# b\r\n```\r\n<!-- c\r\n-->"_s,
        u"a\u2028```\u2028# b\u2029```\u0085c"_s,
        u"a\v```\f# b\n```"_s,
    };
}

} // namespace

TEST(MarkdownOutlineLines, LineEndStopsAtBoundariesAlreadyReached) {
    const QString text = u"ab\ncd"_s;
    EXPECT_EQ(MarkdownOutline::lineEnd(3, text), 3);
    EXPECT_EQ(MarkdownOutline::lineEnd(1, text), 3);
    EXPECT_EQ(MarkdownOutline::lineEnd(4, text), 5);
    EXPECT_EQ(MarkdownOutline::lineEnd(0, text), 0);
    EXPECT_EQ(MarkdownOutline::lineEnd(9, text), 5);
    // Position 2 lies between CR and LF, which make one break, so it moves on to 3. After a lone
    // CR the same position is already a line start and stays.
    EXPECT_EQ(MarkdownOutline::lineEnd(2, u"a\r\nb"_s), 3);
    EXPECT_EQ(MarkdownOutline::lineEnd(2, u"a\rb"_s), 2);
}

// The start moves back to its line's start and the end moves forward to its line's end. The lines
// start at 0, 3 and 6, so 1 to 4 becomes 0 to 6. An end of 20 is held to the text's length of 8,
// and an empty stretch at that length stays empty.
TEST(MarkdownOutlineLines, LineAlignedRangeCoversWholeLines) {
    const QString text = u"ab\ncd\nef"_s;
    EXPECT_EQ(MarkdownOutline::lineAlignedRange(1, 4, text), Range(0, 6));
    EXPECT_EQ(MarkdownOutline::lineAlignedRange(4, 4, text), Range(3, 3));
    EXPECT_EQ(MarkdownOutline::lineAlignedRange(7, 20, text), Range(6, 2));
    EXPECT_EQ(MarkdownOutline::lineAlignedRange(8, 8, text), Range(8, 0));
}

// A piece that stops between CR and LF, or in the middle of a line, does not end at a line start.
// An empty piece at 0 does, and so does one that reaches the end of the text, as the last check
// shows with 2 + 2 = 4 units.
TEST(MarkdownOutlineLines, PieceEndsAtALineStartOnlyAfterAWholeBreak) {
    const QString text = u"a\r\nb"_s;
    EXPECT_FALSE(MarkdownOutline::Part(text, Range(0, 2)).endsAtLineStart);
    EXPECT_TRUE(MarkdownOutline::Part(text, Range(0, 3)).endsAtLineStart);
    EXPECT_FALSE(MarkdownOutline::Part(text, Range(0, 1)).endsAtLineStart);
    EXPECT_TRUE(MarkdownOutline::Part(u"a\rb"_s, Range(0, 2)).endsAtLineStart);
    EXPECT_TRUE(MarkdownOutline::Part(text, Range(0, 0)).endsAtLineStart);
    EXPECT_TRUE(MarkdownOutline::Part(text, Range(2, 2)).endsAtLineStart);
}

TEST(MarkdownOutlineQueries, BlocksWidenStretchesToWholeConstructs) {
    const MarkdownOutline outline = wholeOutline(u"```\na\n```\nb"_s);
    EXPECT_EQ(outline.blocks(), QList<Range>{Range(0, 9)});
    // The line of position 2 ends inside the fenced block, so the search goes on to the end of the
    // line that holds the closing fence, at 10. In the other direction, position 5 goes back to
    // the block's start at 0.
    EXPECT_EQ(outline.lineEndOutsideBlocks(2), 10);
    EXPECT_EQ(outline.lineStartOutsideBlocks(5), 0);
    EXPECT_EQ(outline.lineStartOutsideBlocks(10), 10);
    // A position past the end is held to the text's length, which is 11 here, and not moved back
    // to the start of the last line.
    EXPECT_EQ(outline.lineStartOutsideBlocks(30), 11);
    EXPECT_FALSE(outline.openEnd());
}

TEST(MarkdownOutlineQueries, HeadingBodiesEndAtTheNextHeadingOfTheSameRank) {
    const QString text = u"# a\n## b\n### c\n## d\n# e\ntext"_s;
    MarkdownOutline outline = wholeOutline(text);
    ASSERT_EQ(levels(outline.headings()), (QList<qsizetype>{1, 2, 3, 2, 1}));
    EXPECT_EQ(outline.bodyEndIndex(1), 15);
    // These are indexes into the heading list, while bodyEndIndex gives offsets in the text. A
    // body also ends at a heading of higher rank: the third-level heading c stops at index 3, the
    // second-level d. An index of 5, the number of headings, means that no later heading ends the
    // body, and the offset is then the text's length.
    EXPECT_EQ(*outline.bodyEndIndexes(), (std::vector<qsizetype>{4, 3, 3, 4, 5}));
    EXPECT_EQ(outline.bodyEndIndex(0), 20);
    EXPECT_EQ(outline.bodyEndIndex(4), text.size());
}

TEST(MarkdownOutlinePieces, BlocksOfAPiece) {
    struct Case {
        const char* name;
        QString text;
        QList<Range> multiLine;
        qsizetype tokens;
    };
    // A block can exist without a token: the unclosed fence runs from 2 to the text's end at 9 and
    // yields none. In the table row the first line is no part of the table, as the line below it
    // is not accepted as a row of dashes; the table starts at 4 and ends at 15, before the last
    // line break.
    const Case cases[] = {
        {"UnclosedFenceHasABlockAndNoToken", u"x\n```\na\nb"_s, {Range(2, 7)}, 0},
        {"CommentOverTwoLines", u"<!-- a\nb -->\n# h"_s, {Range(0, 12)}, 2},
        {"HeadingIsNeverMultiLine", u"# h\n## g\n"_s, {}, 2},
        {"TableIsMultiLine", u"a|b\n-|-\n---|---\n"_s, {Range(4, 11)}, 1},
    };
    for (const Case& row : cases) {
        const MarkdownOutline::Part part(row.text, Range(0, row.text.size()));
        const auto piece = MarkdownOutline::tokenizePiece(part, 0, {});
        EXPECT_EQ(piece.multiLineBlocks, row.multiLine) << row.name;
        EXPECT_EQ(piece.tokens.size(), row.tokens) << row.name;
    }
    // An empty piece in the middle of a text has to give empty lists throughout.
    const auto empty =
        MarkdownOutline::tokenizePiece(MarkdownOutline::Part(u"abc"_s, Range(1, 0)), 1, {});
    EXPECT_TRUE(empty.tokens.isEmpty() && empty.blockRanges.isEmpty() &&
                empty.tokenRanges.isEmpty() && empty.multiLineBlocks.isEmpty() &&
                empty.headings.isEmpty());
}

// The trusted end is the point up to which a piece's parse holds whatever text follows it. A cut
// line is given up, so 5 falls back to 3. A last line with a pipe is given up too, because the
// next piece might turn it into a table header. An unclosed comment takes back everything from the
// start of the line that opens it, here 2.
TEST(MarkdownOutlinePieces, TrustStopsBeforeLinesThatMayContinue) {
    struct Case {
        const char* name;
        QString text;
        Range piece;
        qsizetype trusted;
    };
    const Case cases[] = {
        {"WholeLines", u"ab\ncd\nef"_s, Range(0, 6), 6},
        {"CutLine", u"ab\ncd\nef"_s, Range(0, 5), 3},
        {"PipeOnTheLastLine", u"ab\nc|d\nef"_s, Range(0, 7), 3},
        {"UnclosedComment", u"a\nb <!-- c\nd\ne"_s, Range(0, 13), 2},
        {"ClosedComment", u"a\n<!-- c -->\nd\n"_s, Range(0, 15), 15},
    };
    for (const Case& row : cases) {
        const MarkdownOutline::Part part(row.text, row.piece);
        EXPECT_EQ(MarkdownOutline::trustedEnd(part, {}), row.trusted) << row.name;
    }
    const QString fenced = u"a\n```\nb\n"_s;
    const MarkdownOutline::Part part(fenced, Range(0, fenced.size()));
    const auto piece = MarkdownOutline::tokenizePiece(part, 0, {});
    // The second argument is the range of the piece's last block. The fence is still open at the
    // piece's end, so trust stops where it starts, at 2, although the lines themselves are whole.
    EXPECT_EQ(MarkdownOutline::trustedEnd(part, piece.blockRanges.last()), 2);
}

// The text has 600000 units, which holds the minimum of 262144 twice, so there are two pieces and
// three cut points even for 64 processors. With 500000 units it fits once and the text stays
// whole. A single line of 600000 units has no line end to cut at, and an empty text still gives
// both of its end points, 0 and 0.
TEST(MarkdownOutlineBuild, CutsIntoTwicePerProcessorAtLeastTheMinimum) {
    const QString shortLines = QString(u"abcdefghi\n"_s).repeated(60000);
    EXPECT_EQ(MarkdownOutline::cutPoints(shortLines, 262144, 1).size(), 3U);
    EXPECT_EQ(MarkdownOutline::cutPoints(shortLines, 262144, 64).size(), 3U);
    EXPECT_EQ(MarkdownOutline::cutPoints(shortLines.left(500000), 262144, 8).size(), 2U);
    EXPECT_EQ(MarkdownOutline::cutPoints(QString(600000, u'a'), 262144, 8).size(), 2U);
    EXPECT_EQ(MarkdownOutline::cutPoints(QString(), 262144, 8), (std::vector<qsizetype>{0, 0}));
    for (qsizetype cut : MarkdownOutline::cutPoints(shortLines, 1000, 8)) {
        EXPECT_TRUE(cut == 0 || cut == shortLines.size() || shortLines[cut - 1] == u'\n');
    }
}

TEST(MarkdownOutlineBuild, CutsAvoidFencedBlocks) {
    const QString text = QString(u"line\n"_s).repeated(100) + u"```\n"_s +
                         QString(u"code\n"_s).repeated(200) + u"```\n"_s +
                         QString(u"line\n"_s).repeated(100);
    const std::vector<qsizetype> cuts = MarkdownOutline::cutPoints(text, 100, 4);
    const qsizetype fenceStart = text.indexOf(u"```");
    // The added 4 steps over the three backticks and the line break after them, so a cut right
    // after the fenced block is allowed.
    const qsizetype fenceEnd = text.lastIndexOf(u"```") + 4;
    // At least one cut inside the text is required; with the two end points alone the loop below
    // would pass without testing anything.
    ASSERT_GT(cuts.size(), 2U);
    for (qsizetype cut : cuts) {
        EXPECT_TRUE(cut <= fenceStart || cut >= fenceEnd) << cut;
    }
}

// Cuts inside fences, tables and comments are repaired by re-parsing across
// them, whatever the cut points.
TEST(MarkdownOutlineBuild, MergeRepairsCutsInsideBlocks) {
    for (quint32 seed = 1; seed <= 30; ++seed) {
        const QString text = test::generatedNote(20000, seed);
        const MarkdownOutline expected = wholeOutline(text);
        // A text is cut at several spacings because each puts the cuts at other places within
        // fences, tables and comments; small steps leave many pieces that begin or end inside one.
        for (qsizetype step : {97, 700, 4000}) {
            ASSERT_EQ(mergedAtEvery(text, step), expected) << seed << " " << step;
        }
    }
    // The fence opens at 6 + 1500 = 1506 and its code runs for 2100 units, so cuts about every 500
    // units fall inside it several times. The 300 code lines look like headings, yet just the one
    // before the fence and the one after it may be listed.
    QString fenced = u"# top\n"_s + QString(u"line\n"_s).repeated(300) + u"```\n"_s;
    fenced += QString(u"# code\n"_s).repeated(300) + u"```\n# after\n"_s;
    const MarkdownOutline outline = mergedAtEvery(fenced, 500);
    ASSERT_EQ(outline.blocks().size(), 1);
    // The block ends after the closing backticks, so 3 is added and the line break stays outside.
    EXPECT_EQ(outline.blocks()[0], Range(fenced.indexOf(u"```"),
                                         fenced.lastIndexOf(u"```") + 3 - fenced.indexOf(u"```")));
    EXPECT_EQ(outline.headings().size(), 2);
}

TEST(MarkdownOutlineBuild, EmptyTextHasAnEmptyOutline) {
    const auto outline = MarkdownOutline::parsePieces(QString(), 262144, test::neverCancel);
    ASSERT_TRUE(outline);
    EXPECT_TRUE(outline->blocks().isEmpty());
    EXPECT_TRUE(outline->headings().isEmpty());
    EXPECT_FALSE(outline->openEnd());
}

// This goes through parsePieces, which picks the cuts itself, where the merging test above sets
// them by hand. A block that was listed once for each piece it crosses, or code lines taken for
// headings, would change the counts below.
TEST(MarkdownOutlineBuild, BlockAcrossACutIsListedOnceAndHidesItsHeadings) {
    QString text = u"# top\n"_s + QString(u"line\n"_s).repeated(300) + u"```\n"_s;
    text += QString(u"# code\n"_s).repeated(300) + u"```\n# after\n"_s;
    const auto outline = MarkdownOutline::parsePieces(text, 500, test::neverCancel, 4);
    ASSERT_TRUE(outline);
    ASSERT_EQ(outline->blocks().size(), 1);
    EXPECT_EQ(outline->blocks()[0].location, text.indexOf(u"```"));
    EXPECT_EQ(outline->blocks()[0].end(), text.lastIndexOf(u"```") + 3);
    EXPECT_EQ(outline->headings().size(), 2);
    EXPECT_EQ(*outline, wholeOutline(text));
}

// The definition written [A] is found under the key a, so identifiers are matched without regard
// to case, and the later one for [a] must not replace it even though it lies in another piece.
TEST(MarkdownOutlineBuild, FirstDefinitionOfTheWholeTextWins) {
    QString text = u"see [a]\n"_s + QString(u"filler line\n"_s).repeated(400);
    text += u"[A]: /first\n"_s + QString(u"filler line\n"_s).repeated(400) + u"[a]: /second\n"_s;
    const auto outline = MarkdownOutline::parsePieces(text, 1000, test::neverCancel, 4);
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->referenceURLs().value(u"a"_s), u"/first"_s);
    // The first 8 units hold the line with the reference alone. Its definition comes after 400
    // filler lines, at 8 + 4800, so the link can resolve here just through the URLs passed in.
    const MarkdownOutline::Part first(text, Range(0, 8));
    const auto piece = MarkdownOutline::tokenizePiece(first, 0, outline->referenceURLs());
    ASSERT_EQ(piece.tokens.size(), 1);
    EXPECT_EQ(piece.tokens[0].params().toList(),
              (QStringList{u"a"_s, u"/first"_s, u"reference"_s, u"a"_s}));
}

TEST(MarkdownOutlineBuild, CancellingFromTheStartGivesNothing) {
    const QString text = test::generatedNote(200000, 3);
    std::atomic<int> calls = 0;
    const auto outline = MarkdownOutline::parsePieces(text, 10000, [&] {
        ++calls;
        return true;
    });
    EXPECT_FALSE(outline);
    // One call means that the build stops at the first yes and does not ask again. The counter is
    // atomic so that the check may run on more than one thread.
    EXPECT_EQ(calls, 1);
}

TEST(MarkdownOutlineBuild, CancellingDuringTheBuildGivesNothing) {
    const QString text = test::generatedNote(200000, 5);
    // The check keeps saying yes once it has reached cancelAt. A build that asked fewer times than
    // that would return an outline and fail, so the test also requires at least 12 questions for
    // this text.
    for (int cancelAt : {1, 2, 5, 10, 12}) {
        std::atomic<int> calls = 0;
        const auto outline = MarkdownOutline::parsePieces(
            text, 5000, [&] { return ++calls >= cancelAt; }, 4);
        EXPECT_FALSE(outline) << cancelAt;
    }
    // A check that cancels once and then withdraws it still gives nothing.
    std::atomic<int> calls = 0;
    // The check says yes on the third call and no again afterwards, so the build has to remember
    // the cancellation instead of relying on the latest answer.
    EXPECT_FALSE(MarkdownOutline::parsePieces(
        text, 5000, [&] { return ++calls == 3; }, 4));
}

// A build with a token limit gives the whole outline while its pieces find
// no more tokens than the limit, and nothing once they find more, whether
// the text is one piece or many.
TEST(MarkdownOutlineBuild, TokenLimitStopsABuildThatFindsMoreTokens) {
    // The second text is a single line of 180000 units without a line break, so it stays one piece
    // even with a minimum of 5000. The generated note has line ends to cut at.
    for (const QString& text : {test::generatedNote(200000, 9), u"[a](b)"_s.repeated(30000)}) {
        MDMarkdownParser parser;
        parser.setContent(text);
        const qsizetype tokens = parser.tokenizeAll().size();
        const MarkdownOutline expected = wholeOutline(text);

        const auto within =
            MarkdownOutline::parsePieces(text, text.size() + 1, test::neverCancel, 1, tokens);
        ASSERT_TRUE(within);
        EXPECT_EQ(*within, expected);
        // The limit itself is allowed: a build with exactly as many tokens passes above, and one
        // token less makes it give nothing.
        EXPECT_FALSE(
            MarkdownOutline::parsePieces(text, text.size() + 1, test::neverCancel, 1, tokens - 1));

        // With many pieces the limits keep a wide distance from the count, twice and half of it,
        // so the test does not fix how many tokens the pieces add up to when merged.
        const auto pieces =
            MarkdownOutline::parsePieces(text, 5000, test::neverCancel, 4, 2 * tokens);
        ASSERT_TRUE(pieces);
        EXPECT_EQ(*pieces, expected);
        EXPECT_FALSE(MarkdownOutline::parsePieces(text, 5000, test::neverCancel, 4, tokens / 2));
    }
}

TEST(MarkdownOutlineBuild, UnclosedFenceAtTheEndIsTheOpenEnd) {
    const QString text =
        QString(u"text\n"_s).repeated(500) + u"```\n"_s + QString(u"code\n"_s).repeated(500);
    const auto outline = MarkdownOutline::parsePieces(text, 500, test::neverCancel, 4);
    ASSERT_TRUE(outline);
    ASSERT_TRUE(outline->openEnd());
    // The 500 text lines of 5 units put the fence at 2500, and the open end runs from there to the
    // end of the text.
    EXPECT_EQ(*outline->openEnd(), Range(2500, text.size() - 2500));
    EXPECT_EQ(*outline, wholeOutline(text));
}

TEST(MarkdownOutlineBuild, ProcessorCountDoesNotChangeTheOutline) {
    // About 2 MB of text, cut into small pieces so that fences, tables and
    // comments straddle many cut points.
    const QString text = test::generatedNote(1024 * 1024, 17);
    const MarkdownOutline expected = wholeOutline(text);
    for (int processors : {1, 2, 8}) {
        const auto outline =
            MarkdownOutline::parsePieces(text, 2048, test::neverCancel, processors);
        ASSERT_TRUE(outline);
        // The fields are compared one by one, so that a failure tells which part of the outline
        // depends on the processor count.
        EXPECT_EQ(outline->blocks(), expected.blocks()) << processors;
        EXPECT_EQ(outline->headings(), expected.headings()) << processors;
        EXPECT_EQ(outline->openEnd(), expected.openEnd()) << processors;
        EXPECT_EQ(outline->referenceURLs(), expected.referenceURLs()) << processors;
    }
    // This compares the yardstick itself with tokens taken straight from the whole text as one
    // piece, so an error shared by the builds above would still show up here.
    const MarkdownOutline::Part whole(text, Range(0, text.size()));
    const auto tokens = MarkdownOutline::tokenizePiece(whole, 0, expected.referenceURLs());
    EXPECT_EQ(expected.blocks(), tokens.multiLineBlocks);
    EXPECT_EQ(expected.headings(), tokens.headings);
}

TEST(MarkdownOutlineBuild, ManySmallPiecesOfRandomNotesMatchTheWholeParse) {
    for (quint32 seed = 1; seed <= 40; ++seed) {
        const QString text = test::generatedNote(20000, seed);
        // A minimum of 64 allows many more cuts than 700, but with 8 processors the build aims at
        // no more than 16 pieces, so both sizes stay far from a cut at each line.
        for (qsizetype minimum : {64, 700}) {
            const auto outline = MarkdownOutline::parsePieces(text, minimum, test::neverCancel, 8);
            ASSERT_TRUE(outline);
            ASSERT_EQ(*outline, wholeOutline(text)) << seed << " " << minimum;
        }
    }
}

// Each construct between plain lines, cut at every line start, once and at
// every pair of line starts: a build gives the outline of the whole text
// wherever its pieces start and end.
TEST(MarkdownOutlineBuild, EveryCutThroughAConstructGivesTheWholeOutline) {
    const QString filler = u"plain line\n# heading\n"_s;
    for (const QString& construct : multiLineConstructs()) {
        // The construct is tried between plain lines and alone. Alone it starts at 0 and ends with
        // the text, often without a final line break, which matters for those that stay open to
        // the end.
        for (const QString& text : {filler + construct + u'\n' + filler, construct}) {
            const MarkdownOutline expected = wholeOutline(text);
            const std::vector<qsizetype> starts = lineStarts(text);
            // With n line starts this makes n merges with one cut and n(n - 1) / 2 with two: four
            // line starts give 4 + 6 = 10. The pairs cover pieces that lie wholly inside a
            // construct.
            for (std::size_t first = 0; first < starts.size(); ++first) {
                ASSERT_EQ(mergedAt(text, {0, starts[first], text.size()}), expected)
                    << text.toStdString() << " cut at " << starts[first];
                for (std::size_t second = first + 1; second < starts.size(); ++second) {
                    ASSERT_EQ(mergedAt(text, {0, starts[first], starts[second], text.size()}),
                              expected)
                        << text.toStdString() << " cut at " << starts[first] << " and "
                        << starts[second];
                }
            }
        }
    }
}

// A note whose comment's opening line holds the place where a build on one
// processor cuts it (the line end after the middle): the line slides over
// that place one unit at a time.
TEST(MarkdownOutlineBuild, CommentEndWithAVariationSelectorAtThePieceBoundary) {
    const QString construct = u"<!-->\uFE0F\n-->\n"_s;
    const qsizetype length = 6000;
    for (qsizetype before = length / 2 - 8; before <= length / 2 + 2; ++before) {
        // Whole filler lines come first, then a line of f's pads out the rest: for 2992, 427 lines
        // take 2989 units, and two f's with a line break make up the last three.
        QString text = QString(u"filler\n"_s).repeated(before / 7);
        text += QString(before - 1 - text.size(), u'f') + u'\n' + construct;
        // The tail is cut to fit, so the text stays less than 7 units short of 6000 and its middle
        // hardly moves while the comment slides over it.
        text += QString(u"filler\n"_s).repeated((length - text.size()) / 7);
        const auto outline = MarkdownOutline::parsePieces(text, 2048, test::neverCancel, 1);
        ASSERT_TRUE(outline);
        EXPECT_EQ(*outline, wholeOutline(text)) << before;
    }
}

// Notes strung together from those constructs in random order, joined on
// one line or by line breaks of every kind, cut at random line starts.
TEST(MarkdownOutlineBuild, RandomCutsThroughStrungConstructsGiveTheWholeOutline) {
    const QStringList constructs = multiLineConstructs();
    const QStringList joins{u""_s, u"\n"_s, u"\r\n"_s, u"\n\n"_s, u"\r"_s, u"\u2028"_s};
    // The fixed seed makes each run produce the same notes and cuts, so a failure can be repeated.
    QRandomGenerator random(31);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        // bounded(5) gives 0 to 4, so a note strings together one to five constructs.
        for (int part = 0, parts = 1 + static_cast<int>(random.bounded(5)); part < parts; ++part) {
            // An empty join puts the next construct on the same line as the end of the last one,
            // which can undo a closing fence or leave a marker in the middle of a line.
            text +=
                constructs[random.bounded(constructs.size())] + joins[random.bounded(joins.size())];
        }
        std::vector<qsizetype> cuts{0};
        for (const qsizetype start : lineStarts(text)) {
            // About one line start in three becomes a cut. lineStarts gives them in increasing
            // order, which mergedAt needs, and leaves out 0 and the text's length, which are added
            // here.
            if (random.bounded(3) == 0) {
                cuts.push_back(start);
            }
        }
        cuts.push_back(text.size());
        ASSERT_EQ(mergedAt(text, cuts), wholeOutline(text)) << text.toStdString();
    }
}
