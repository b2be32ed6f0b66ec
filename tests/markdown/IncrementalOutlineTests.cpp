#include "GeneratedNotes.h"
#include "OutlineTestSupport.h"
#include "TokenDescription.h"
#include "markdown/MDMarkdownParser.h"
#include "markdown/MarkdownOutline.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype editorMaximum = 1000000;

MarkdownOutline build(const QString& text) {
    return *MarkdownOutline::parsePieces(text, 4096, test::neverCancel, 2);
}

QString replaced(const QString& text, Range range, const QString& replacement) {
    QString result = text;
    result.replace(range.location, range.length, replacement);
    return result;
}

// Applies an edit to the outline; the edit must not be refused.
MarkdownOutline::Edit edit(MarkdownOutline& outline, Range range, const QString& replacement) {
    const QString next = replaced(outline.text(), range, replacement);
    const auto result = outline.applyEdit(range, replacement.size(), next, editorMaximum);
    EXPECT_TRUE(result);
    return result.value_or(MarkdownOutline::Edit{});
}

// The editor's view of a note's tokens: one entry per block, as the outline
// update replaces them.
struct Block {
    Range match;
    QList<MDToken> tokens;
};

QList<Block> blocksOf(const QString& text) {
    const MarkdownOutline::Part whole(text, Range(0, text.size()));
    MDMarkdownParser parser;
    parser.setContent(text);
    const auto piece = MarkdownOutline::tokenizePiece(whole, 0, parser.referenceURLs());
    QList<Block> blocks;
    for (const auto& group : piece.groups()) {
        blocks.append(
            {group.match, piece.tokens.mid(group.firstToken, group.lastToken - group.firstToken)});
    }
    return blocks;
}

QList<MDToken> flatten(const QList<Block>& blocks) {
    QList<MDToken> tokens;
    for (const Block& block : blocks) {
        tokens.append(block.tokens);
    }
    return tokens;
}

// The editor's blocks after an edit: those before the re-parsed stretch, the
// stretch's own, and those after it moved by the change in length.
QList<Block> patched(const QList<Block>& blocks, const MarkdownOutline::Edit& edit) {
    const Range parsed = edit.parse.range;
    const qsizetype oldEnd = parsed.end() - edit.delta;
    QList<Block> result;
    for (const Block& block : blocks) {
        if (block.match.location < parsed.location) {
            result.append(block);
        }
    }
    for (const auto& group : edit.parse.groups) {
        result.append({group.match, edit.parse.tokens.mid(group.firstToken,
                                                          group.lastToken - group.firstToken)});
    }
    for (const Block& block : blocks) {
        if (block.match.location >= oldEnd) {
            Block moved{block.match.shifted(edit.delta), {}};
            for (const MDToken& token : block.tokens) {
                moved.tokens.append(token.shifted(edit.delta));
            }
            result.append(moved);
        }
    }
    return result;
}

struct EditCase {
    const char* name;
    QString text;
    Range range;
    QString replacement;
};

// Applies each case's edit to an outline of its text: the update is accepted
// and gives the outline a fresh build gives, and the editor's tokens patched
// with its parse equal the tokens of the whole new text.
void expectEditsMatchAFreshParse(const std::vector<EditCase>& cases,
                                 qsizetype maximumLength = editorMaximum) {
    for (const EditCase& row : cases) {
        MarkdownOutline outline = build(row.text);
        const QString next = replaced(row.text, row.range, row.replacement);
        const auto result =
            outline.applyEdit(row.range, row.replacement.size(), next, maximumLength);
        ASSERT_TRUE(result) << row.name;
        EXPECT_EQ(outline, build(next)) << row.name;
        EXPECT_EQ(flatten(patched(blocksOf(row.text), *result)), flatten(blocksOf(next)))
            << row.name;
    }
}

} // namespace

TEST(IncrementalOutline, TypingInAParagraphReparsesItsLine) {
    const QString text = u"# a\nplain line\n```\nx\n```\n## b\n"_s;
    MarkdownOutline outline = build(text);
    const auto result = edit(outline, Range(7, 0), u"y"_s);
    EXPECT_EQ(result.delta, 1);
    EXPECT_EQ(result.parse.range, Range(4, 12));
    EXPECT_EQ(outline.blocks(), QList<Range>{Range(16, 9)});
    EXPECT_EQ(outline.headings()[1].range().location, 26);
    EXPECT_EQ(outline, build(outline.text()));
}

// The editor edits its own text after every update: an outline that shared
// the editor's buffer would make each keystroke copy the whole note.
TEST(IncrementalOutline, KeepsItsOwnCopyOfTheEditedText) {
    QString text = u"# a\nplain line\n"_s;
    MarkdownOutline outline = build(text);
    text.insert(7, u'y');
    ASSERT_TRUE(outline.applyEdit(Range(7, 0), 1, text, editorMaximum));
    EXPECT_EQ(outline.text(), text);
    EXPECT_NE(outline.text().constData(), text.constData());
}

TEST(IncrementalOutline, TypingALineBreakReparsesTheNewEmptyLineToo) {
    MarkdownOutline outline = build(u"abc\ndef\n"_s);
    const auto result = edit(outline, Range(3, 0), u"\n"_s);
    EXPECT_EQ(result.parse.range, Range(0, 5));
}

TEST(IncrementalOutline, EditBelowAPipeLineStartsALineHigher) {
    MarkdownOutline outline = build(u"intro\na | b\ntext\nmore\n"_s);
    const auto result = edit(outline, Range(13, 0), u"x"_s);
    EXPECT_EQ(result.parse.range.location, 6);
    EXPECT_EQ(outline, build(outline.text()));
}

TEST(IncrementalOutline, RefusesEditsThatMayChangeFarAwayText) {
    struct Case {
        const char* name;
        QString text;
        Range range;
        QString replacement;
    };
    const Case cases[] = {
        {"TypingTheEndOfAComment", u"<!-- a\nb --\nc"_s, Range(11, 0), u">"_s},
        {"DeletingFromACommentEnd", u"<!-- a\nb -->\nc"_s, Range(11, 1), u""_s},
        {"EditingADefinitionLine", u"a\n  [x]: /u\nb"_s, Range(11, 0), u"v"_s},
        {"EditingADefinitionAfterZeroWidthIndentation", u"a\n\u200B[x]: /u\nb"_s, Range(10, 0),
         u"v"_s},
        {"RangeBeyondTheText", u"abc"_s, Range(2, 5), u""_s},
    };
    for (const Case& row : cases) {
        MarkdownOutline outline = build(row.text);
        const MarkdownOutline before = outline;
        const QString next = row.range.end() <= row.text.size()
                                 ? replaced(row.text, row.range, row.replacement)
                                 : row.text;
        EXPECT_FALSE(outline.applyEdit(row.range, row.replacement.size(), next, editorMaximum))
            << row.name;
        EXPECT_EQ(outline, before) << row.name;
    }
    MarkdownOutline outline = build(u"abc"_s);
    EXPECT_FALSE(outline.applyEdit(Range(1, 0), 1, u"abc"_s, editorMaximum));
    EXPECT_TRUE(MarkdownOutline::needsFullReparse(u"x\n \t[a]: b"_s, Range(0, 9)));
    EXPECT_TRUE(MarkdownOutline::needsFullReparse(u"\u200B[a]: b"_s, Range(0, 8)));
    EXPECT_FALSE(MarkdownOutline::needsFullReparse(u"x [a]: b\n[a] :"_s, Range(0, 14)));
}

TEST(IncrementalOutline, EditInsideAFenceReparsesTheWholeBlock) {
    const QString text = u"a\n```\nx\ny\n```\nb\n"_s;
    MarkdownOutline outline = build(text);
    const auto result = edit(outline, Range(8, 0), u"zz"_s);
    EXPECT_EQ(result.parse.range.location, 2);
    EXPECT_GE(result.parse.range.end(), 15);
    EXPECT_EQ(outline.blocks(), QList<Range>{Range(2, 13)});
}

// The code of a fence left open to the end stays code whatever is typed
// below its opening line: only the typed line is new.
TEST(IncrementalOutline, AppendingInAnOpenFenceChangesOnlyTheNewLine) {
    MarkdownOutline outline = build(u"# t\n```\ncode\n"_s);
    ASSERT_EQ(outline.openEnd(), Range(4, 9));
    const auto result = edit(outline, Range(13, 0), u"more"_s);
    EXPECT_EQ(result.parse.range, Range(13, 4));
    EXPECT_TRUE(result.parse.tokens.isEmpty());
    EXPECT_EQ(outline.openEnd(), Range(4, 13));
    edit(outline, Range(17, 0), u"\n```\nafter"_s);
    EXPECT_FALSE(outline.openEnd());
    EXPECT_EQ(outline, build(outline.text()));
}

TEST(IncrementalOutline, RefusesAWindowBeyondTheMaximum) {
    const QString text = u"```\n"_s + QString(u"code line\n"_s).repeated(2000) + u"```\nend\n"_s;
    MarkdownOutline outline = build(text);
    const MarkdownOutline before = outline;
    const QString next = replaced(text, Range(10, 0), u"x"_s);
    EXPECT_FALSE(outline.applyEdit(Range(10, 0), 1, next, 5000));
    EXPECT_EQ(outline, before);
    EXPECT_TRUE(outline.applyEdit(Range(10, 0), 1, next, editorMaximum));
    EXPECT_EQ(outline, build(next));
}

// Inside a fenced block left open to the end of the note, an edit that
// cannot close it changes only the block's extent; edits that may close it,
// or that touch its opening line, take the ordinary re-parse.
TEST(IncrementalOutline, EditsInsideAFenceOpenToTheEndMatchAFreshParse) {
    const QString note = u"# Top\nintro **b** [l](u)\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                         u"```swift\nlet a = 1\n# not a heading\n\nlast line"_s;
    const auto at = [](const QString& text, const QString& needle, qsizetype offset = 0) {
        return text.indexOf(needle) + offset;
    };
    const QString tilde = u"a\n   ~~~\ncode\n"_s;
    const QString closedAtTheEnd = u"a\n```\ncode\n```"_s;
    const QString pipeInfo = u"  ```a|b\n|-|-|\nx"_s;
    const QString crlf = u"a\r\n```\r\ncode\r\nmore"_s;
    const QString emptied = u"x\n```\nabc"_s;
    expectEditsMatchAFreshParse({
        {"TypingInTheCode", note, Range(at(note, u"let a"_s, 3), 0), u"x"_s},
        {"TypingALineBreakInTheCode", note, Range(at(note, u"let a"_s, 3), 0), u"\n"_s},
        {"DeletingCodeLines", note, Range(at(note, u"let a"_s), 26), u""_s},
        {"AppendingAtTheEnd", note, Range(note.size(), 0), u"\nmore"_s},
        {"TypingAClosingFence", note, Range(at(note, u"let a"_s), 0), u"```\n# after\n"_s},
        {"TypingAFenceCharacterThatDoesNotClose", note, Range(at(note, u"last"_s), 0), u"``x"_s},
        {"EditingTheOpeningLine", note, Range(at(note, u"swift"_s), 0), u"objc "_s},
        {"DeletingTheOpeningLineBreak", note, Range(at(note, u"swift"_s, 5), 1), u""_s},
        {"IndentedTildeFence", tilde, Range(at(tilde, u"code"_s, 2), 0), u"x\n"_s},
        {"FenceClosedOnTheLastLine", closedAtTheEnd, Range(at(closedAtTheEnd, u"code"_s), 0),
         u"x"_s},
        {"PipeInTheOpeningLine", pipeInfo, Range(at(pipeInfo, u"-|-|"_s, 1), 0), u"--"_s},
        {"CrlfLines", crlf, Range(at(crlf, u"code"_s, 2), 0), u"\r\nx"_s},
        {"EmptyingTheCode", emptied, Range(at(emptied, u"abc"_s), 3), u""_s},
    });
}

// A fence left open to the end of a note far longer than the largest
// re-parse: an edit that leaves it open (typing code, line breaks, fence
// characters that cannot close it, the info string) is taken at once, with
// only its changed lines re-parsed. One that may close it or change its run
// takes the window parse, which must reach the end of the note and so is
// refused here; with room enough it matches a fresh parse.
TEST(IncrementalOutline, EditsInALongOpenFenceAreTakenWithoutReparsingIt) {
    constexpr qsizetype maximum = 5000;
    const QString head = u"# Top\ntext [l](u)\n\n```swift\n"_s;
    const QString line = u"let code = 1 // # no heading\n"_s;
    const QString note = head + line.repeated(2000) + u"last line"_s;
    const qsizetype inside = head.size() + line.size() * 1000; // a line start
    const qsizetype info = head.size() - 1;
    const QString tabbed = u"a\n\u200B  ~~~~\n"_s + QString(u"\tcode\n"_s).repeated(2000);
    const std::vector<EditCase> taken = {
        {"TypingInTheCode", note, Range(inside + 3, 0), u"x"_s},
        {"TypingALineBreak", note, Range(inside + 3, 0), u"\n"_s},
        {"DeletingALineBreak", note, Range(inside - 1, 1), u""_s},
        {"TypingAFenceTooShortToClose", note, Range(inside, 0), u"``"_s},
        {"TypingAFenceWithTextAfterIt", note, Range(inside, 0), u"``` x"_s},
        {"TypingTheOtherFenceCharacter", note, Range(inside, 0), u"~~~\n"_s},
        {"TypingAFenceIndentedTooFar", note, Range(inside, 0), u"    ```\n"_s},
        {"AppendingAtTheEnd", note, Range(note.size(), 0), u"\nmore"_s},
        {"TypingTheInfoString", note, Range(info, 0), u" x"_s},
        {"DeletingTheInfoString", note, Range(info - 5, 5), u""_s},
        {"TypingAfterZeroWidthIndentation", tabbed, Range(tabbed.size() - 3, 0), u"~"_s},
    };
    expectEditsMatchAFreshParse(taken, maximum);
    for (const EditCase& row : taken) {
        MarkdownOutline outline = build(row.text);
        const QString next = replaced(row.text, row.range, row.replacement);
        const auto result = outline.applyEdit(row.range, row.replacement.size(), next, maximum);
        ASSERT_TRUE(result) << row.name;
        EXPECT_EQ(result->parse.range,
                  MarkdownOutline::lineAlignedRange(row.range.location,
                                                    row.range.location + row.replacement.size() +
                                                        (row.replacement.endsWith(u'\n') ? 1 : 0),
                                                    next))
            << row.name;
        EXPECT_TRUE(result->parse.tokens.isEmpty()) << row.name;
    }

    const std::vector<EditCase> refused = {
        {"TypingAClosingFence", note, Range(inside, 0), u"```\n"_s},
        {"DeletingTheOpener", note, Range(info - 8, 3), u""_s},
        {"ShorteningTheRun", note, Range(info - 8, 1), u""_s},
        {"LengtheningTheRun", note, Range(info - 5, 0), u"`"_s},
        {"TypingAMarkAfterTheRun", note, Range(info - 5, 0), u"\u0301"_s},
        {"TypingAPipeInTheInfoString", note, Range(info, 0), u"|"_s},
        {"BreakingTheOpeningLine", note, Range(info - 2, 0), u"\n"_s},
    };
    for (const EditCase& row : refused) {
        MarkdownOutline outline = build(row.text);
        const MarkdownOutline before = outline;
        const QString next = replaced(row.text, row.range, row.replacement);
        EXPECT_FALSE(outline.applyEdit(row.range, row.replacement.size(), next, maximum))
            << row.name;
        EXPECT_EQ(outline, before) << row.name;
    }
    // Without the limit the same edits are taken and match a fresh parse.
    expectEditsMatchAFreshParse(refused);
    // At the end of the note the first window reaches the end already.
    expectEditsMatchAFreshParse(
        {{"TypingAClosingFenceAtTheEnd", note, Range(note.size(), 0), u"\n```"_s}}, maximum);
}

// Every block of a long line of markers used to measure the line again; the
// outline must still come out as a fresh build's.
TEST(IncrementalOutline, EditsOnALongLineOfMarkersMatchAFreshParse) {
    std::vector<EditCase> cases;
    for (const QString& unit :
         {u"**"_s, u"~~"_s, u"*_"_s, u"***a"_s, u"`"_s, u"<sub>"_s, u"<https://a.b> "_s}) {
        const QString line = u"# head\n"_s + unit.repeated(3000) + u"\nnext\n"_s;
        cases.push_back({"AtTheStart", line, Range(7, 0), u"x"_s});
        cases.push_back({"InTheMiddle", line, Range(line.size() / 2, 0), unit});
        cases.push_back({"DeletingAMarker", line, Range(line.size() / 2, 1), u""_s});
    }
    expectEditsMatchAFreshParse(cases);
}

TEST(IncrementalOutline, BodyEndsSurviveOnlyWhileHeadingLevelsStay) {
    MarkdownOutline outline = build(u"# a\ntext\n## b\nmore\n"_s);
    outline.bodyEndIndex(0);
    edit(outline, Range(2, 0), u"x"_s);
    EXPECT_TRUE(outline.bodyEndIndexes());
    edit(outline, Range(10, 5), u""_s);
    EXPECT_FALSE(outline.bodyEndIndexes());
    EXPECT_EQ(outline.headings().size(), 1);
    EXPECT_EQ(outline.bodyEndIndex(0), outline.text().size());
}

// The editor adopts a copy of an outline parsed in the background, so both
// share their headings; walking them while asking for body ends must not
// move them under the walk.
TEST(IncrementalOutline, BodyEndsOfACopyKeepItsHeadingsInPlace) {
    const MarkdownOutline parsed = build(u"# a\ntext\n## b\nmore\n# c\nend\n"_s);
    MarkdownOutline copy = parsed;
    const QList<MDToken>& headings = copy.headings();
    const MDToken* first = headings.constData();
    const qsizetype ends[] = {copy.bodyEndIndex(0), copy.bodyEndIndex(1), copy.bodyEndIndex(2)};
    EXPECT_EQ(copy.headings().constData(), first);
    EXPECT_EQ(ends[0], copy.text().indexOf(u"# c"_s));
    EXPECT_EQ(ends[1], copy.text().indexOf(u"# c"_s));
    EXPECT_EQ(ends[2], copy.text().size());
}

// Thousands of random edits of the kinds that move block boundaries: after
// every accepted update the outline equals a fresh build, and the editor's
// tokens, patched with the update's parse, equal the tokens of the whole text.
TEST(IncrementalOutline, RandomEditsMatchAFreshParse) {
    const QStringList insertions{u"```\n"_s,
                                 u"~~~"_s,
                                 u"|"_s,
                                 u" | "_s,
                                 u"<!--"_s,
                                 u"-->"_s,
                                 u"# "_s,
                                 u"\n"_s,
                                 u"\n\n"_s,
                                 u"[r1]: /z\n"_s,
                                 u"x"_s,
                                 u"[new] "_s,
                                 u"\u200B[new]: /q\n"_s,
                                 u"**"_s,
                                 u"|---|---|\n"_s,
                                 u"`"_s,
                                 u"- [ ] "_s};
    QRandomGenerator random(4242);
    int accepted = 0;
    for (quint32 note = 0; note < 6; ++note) {
        QString text = test::generatedNote(6000 + 3000 * note, 100 + note);
        MarkdownOutline outline = build(text);
        QList<Block> blocks = blocksOf(text);
        for (int round = 0; round < 500; ++round) {
            const qsizetype location = random.bounded(text.size() + 1);
            const qsizetype length =
                random.bounded(3) == 0
                    ? std::min<qsizetype>(random.bounded(12), text.size() - location)
                    : 0;
            const QString insertion =
                random.bounded(4) == 0 ? QString() : insertions[random.bounded(insertions.size())];
            const Range range(location, length);
            const QString next = replaced(text, range, insertion);
            // The editor's text lies in two stretches, split where its last
            // edit left the gap; a split anywhere else must read the same.
            const qsizetype split =
                round % 2 == 0 ? location + insertion.size() : random.bounded(next.size() + 1);
            const SplitText nextText(QStringView(next).first(split),
                                     QStringView(next).sliced(split));
            const auto result = outline.applyEdit(range, insertion.size(), nextText, editorMaximum);
            text = next;
            if (!result) {
                outline = build(text);
                blocks = blocksOf(text);
                continue;
            }
            ++accepted;
            // Compared now and then, so that moves still pending from earlier
            // edits are exercised by later ones.
            if (round % 4 == 3) {
                ASSERT_EQ(outline, build(text)) << note << " " << round;
            }

            blocks = patched(blocks, *result);
            ASSERT_EQ(flatten(blocks), flatten(blocksOf(text))) << note << " " << round;
        }
        ASSERT_EQ(outline, build(text)) << note;
    }
    EXPECT_GT(accepted, 1000);
}
