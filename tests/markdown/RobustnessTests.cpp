/*
 * Throws random, truncated and heavily repeated Markdown at the tokenizer and checks mostly rules
 * rather than exact output. Ranges must stay inside the text, and each way of driving
 * MDMarkdownParser must give the same tokens: tokenizeAll, the parseNextBlock loop behind
 * test::tokenize, growing limits, and a fresh parser per position. Random texts are glued together
 * from a fixed list of fragments by generators with fixed seeds, so a failing round comes back on
 * the next run.
 */
#include "TokenDescription.h"
#include "markdown/MDMarkdownParser.h"
#include "platform/core/TextBoundaries.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

// Every range of a token (cells included) lies inside a text of this length.
void expectInside(const QList<MDToken>& tokens, qsizetype length, const QString& text) {
    const Range whole(0, length);
    for (const MDToken& token : tokens) {
        // ASSERT needs a void function and leaves only this helper, so the caller goes on to its
        // next text after a failure.
        ASSERT_TRUE(token.range().location >= 0 && whole.contains(token.range()))
            << test::describe(text, token).toStdString();
        ASSERT_TRUE(token.contentRange().location >= 0 && whole.contains(token.contentRange()))
            << test::describe(text, token).toStdString();
        ASSERT_LE(token.params().size(), MDTokenParams::capacity);
        for (const MDTableRow& row : token.table()) {
            for (const MDTableCell& cell : row) {
                // The token's own range was found inside the text above, so a cell inside the
                // token is inside the text too.
                ASSERT_TRUE(token.range().contains(cell.range));
            }
        }
    }
}

// Neighbouring fragments join into new constructs: "\r" before "\n" makes one CRLF, "```" before
// "`" a run of four, and the two lone surrogates in order a valid pair. Keep every fragment
// non-empty, because a test below indexes into a text made of at least one.
const QStringList fragments{
    u"#"_s,
    u"## "_s,
    u" "_s,
    u"\n"_s,
    u"\r\n"_s,
    u"\r"_s,
    u"\u2028"_s,
    u"*"_s,
    u"**"_s,
    u"***"_s,
    u"_"_s,
    u"__"_s,
    u"~~"_s,
    u"`"_s,
    u"``"_s,
    u"```"_s,
    u"~~~"_s,
    u"["_s,
    u"]"_s,
    u"[["_s,
    u"]]"_s,
    u"("_s,
    u")"_s,
    u"!"_s,
    u"<"_s,
    u">"_s,
    u"<!--"_s,
    u"-->"_s,
    u"<sub>"_s,
    u"</sub>"_s,
    u"<SUP>"_s,
    u"</sup>"_s,
    u"|"_s,
    u"\\|"_s,
    u"---"_s,
    u"- "_s,
    u"- [ ] "_s,
    u"* [x] "_s,
    u"1. "_s,
    u"12) "_s,
    u"> "_s,
    u"[^"_s,
    u"]:"_s,
    u"]: "_s,
    u"http://"_s,
    u"https://x.y"_s,
    u"<https://"_s,
    u"mailto:"_s,
    u"a"_s,
    u"word"_s,
    u"Hi"_s,
    u"\u0301"_s,
    u"\uFE0F"_s,
    u"\xD800"_s,
    u"\xDC00"_s,
    u"\u200B"_s,
    u"\t"_s,
    u"    "_s,
    u":"_s,
    u"|---|---|"_s,
    u"\U0001F468\u200D\U0001F469"_s,
    u"\U0001F1E9\U0001F1EA"_s,
    u"é"_s,
    u"中"_s,
    u"\u0663"_s,
};

// The count is in fragments, not characters, and 0 gives an empty text. Each piece draws once from
// the caller's generator, so an added draw changes all later texts of that test.
QString randomMarkdown(QRandomGenerator& random, int pieces) {
    QString text;
    for (int piece = 0; piece < pieces; ++piece) {
        text += fragments[random.bounded(fragments.size())];
    }
    return text;
}

const QString sampleNote =
    u"# Title\n\nSome *text* with **bold [link](http://x.y) and # more**, "
    "`code`, ~~gone~~, <b>tag</b>, H<sub>2</sub>O and [[Other Note]].\n"
    "- [ ] task\n- item\n  1. nested\n> quote [^1]\n\n"
    "| a | b |\n|:--|--:|\n| 1 | 2 \\| 3 |\n\n"
    "```swift\nlet x = 1\n```\n<!-- a\ncomment -->\n[ref]: https://r.s\n"
    "see [ref] and ![img][ref] and <https://auto.link> or https://bare.link.\n"_s;

} // namespace

TEST(TokenizerRobustness, RandomMarkdownStaysInsideTheText) {
    QRandomGenerator random(20261213);
    for (int round = 0; round < 3000; ++round) {
        // The upper bound is excluded, so a text has 0 to 119 pieces and the empty text can occur.
        const QString text = randomMarkdown(random, static_cast<int>(random.bounded(0, 120)));
        const QList<MDToken> tokens = test::tokenize(text);
        expectInside(tokens, text.size(), text);
        MDMarkdownParser parser;
        parser.setContent(text);
        ASSERT_EQ(parser.tokenizeAll(), tokens) << text.toStdString();
    }
}

// The scan remembers its searches, line starts and failed tables to stay
// linear; a parser that remembers nothing (a fresh one per candidate) must
// find exactly the same constructs.
TEST(TokenizerRobustness, RememberedSearchesGiveTheSameTokensAsFreshOnes) {
    QRandomGenerator random(31);
    for (int round = 0; round < 400; ++round) {
        const QString text =
            u"[r]: /u\n"_s + randomMarkdown(random, static_cast<int>(random.bounded(0, 80)));
        // Constructs are tried only at the starts of grapheme clusters, so a combining mark after
        // a letter is no candidate. The last boundary has to be the text's end, as that is what
        // stops both loops below before they run off the vector.
        const std::vector<qsizetype> characters = graphemeClusterBoundaries(text);
        QList<MDToken> expected;
        std::size_t character = 0;
        while (characters[character] < text.size()) {
            // The fresh parser still gets the whole text, not the rest of it, so it can see what
            // stands before the candidate.
            MDMarkdownParser fresh;
            fresh.setContent(text);
            if (const auto match = fresh.parseBlock(characters[character])) {
                expected.append(match->tokens);
                // Goes on at the first cluster that starts at or after the construct's end. This
                // needs an end past the start, or the outer loop would try the same position
                // forever.
                while (characters[character] < match->end) {
                    ++character;
                }
            } else {
                ++character;
            }
        }
        MDMarkdownParser parser;
        parser.setContent(text);
        ASSERT_EQ(parser.tokenizeAll(), expected) << text.toStdString();
    }
}

// A parser kept for many texts (as a chat view keeps one) must forget
// everything it remembered about the previous text.
TEST(TokenizerRobustness, AReusedParserTokenizesLikeAFreshOne) {
    MDMarkdownParser reused;
    // Both texts have 15 units and differ in one: the space after "[b" becomes "]". Anything
    // remembered by position or length alone would therefore still look valid for the second text.
    reused.setContent(u"[b]: /u\n[a][b c"_s);
    reused.tokenizeAll();
    reused.setContent(u"[b]: /u\n[a][b]c"_s);
    // The definition is token 0 and the link token 1. value() gives a default token when the link
    // is missing, so the comparison fails instead of reading past the list.
    EXPECT_EQ(test::describe(reused.content().toString(), reused.tokenizeAll().value(1)),
              u"link:\"[a][b]\"{\"a\"}[a|/u|reference|b]"_s);

    QRandomGenerator random(99);
    for (int round = 0; round < 1000; ++round) {
        const QString text = randomMarkdown(random, static_cast<int>(random.bounded(1, 60)));
        // The same lines with one more closing bracket, where a stale memory
        // of "no bracket on this line" would show.
        QString next = text;
        // Overwriting a unit keeps the length, so old positions still fit the new text. At least
        // one piece was drawn, so there is a unit to overwrite.
        next[random.bounded(next.size())] = u']';
        reused.setContent(text);
        // The result is dropped; the run only fills the parser's memory with the first text.
        reused.tokenizeAll();
        reused.setContent(next);
        MDMarkdownParser fresh;
        fresh.setContent(next);
        ASSERT_EQ(reused.tokenizeAll(), fresh.tokenizeAll()) << next.toStdString();
    }
}

// The line cache keeps only the lines found last; a line far behind them is
// found again, and a construct there parses as in a fresh parser.
TEST(TokenizerRobustness, LinesBeforeTheCachedOnesAreFoundAgain) {
    // One repeat has 27 units: the header row starts at 0, the delimiter row at 10 and the bold
    // line at 20. Index 27 is thus the second header row, and 29000 is 1074 * 27 + 2, inside a
    // later one.
    const QString text = u"| a | b |\n|---|---|\n**x**\r\n"_s.repeated(6000);
    MDMarkdownParser parser;
    parser.setContent(text);
    // After this run the lines found last are those at the end of the text, so the indexes below
    // lie far behind them.
    const QList<MDToken> tokens = parser.tokenizeAll();
    using Line = MDMarkdownParser::LineBounds;
    for (const qsizetype index : {qsizetype(0), qsizetype(5), qsizetype(10), qsizetype(27),
                                  qsizetype(31), qsizetype(29000)}) {
        MDMarkdownParser fresh;
        fresh.setContent(text);
        EXPECT_EQ(parser.lineBounds(index), fresh.lineBounds(index)) << index;
        const auto match = parser.parseBlock(index);
        const auto expected = fresh.parseBlock(index);
        // Some indexes are in the middle of a row, where there may be no match; the two parsers
        // then have to agree on that.
        ASSERT_EQ(bool(match), bool(expected)) << index;
        if (match) {
            EXPECT_EQ(match->tokens, expected->tokens) << index;
            EXPECT_EQ(match->end, expected->end) << index;
        }
    }
    EXPECT_EQ(parser.lineBounds(0), (Line{0, 9}));
    // Index 25 is the "\r" of the first CRLF. It belongs to the line before it, whose end leaves
    // out both units of the break.
    EXPECT_EQ(parser.lineBounds(25), (Line{20, 25}));
    MDMarkdownParser whole;
    whole.setContent(text);
    EXPECT_EQ(whole.tokenizeAll(), tokens);
}

TEST(TokenizerRobustness, EveryTruncationOfANoteStaysInsideTheText) {
    // Runs from the empty text to the whole note, so a cut falls inside every construct, also
    // between the units of a fence or an escaped pipe.
    for (qsizetype length = 0; length <= sampleNote.size(); ++length) {
        const QString text = sampleNote.left(length);
        expectInside(test::tokenize(text), text.size(), text);
    }
}

TEST(TokenizerRobustness, LimitedScansFindTheSameConstructs) {
    QRandomGenerator random(7);
    for (int round = 0; round < 300; ++round) {
        const QString text = randomMarkdown(random, 80);
        MDMarkdownParser parser;
        parser.setContent(text);
        QList<MDToken> limited;
        // The limit grows by 1 to 8 units and may pass the end by up to 3. The parser keeps its
        // place between limits, so a construct settled too early or returned twice would change
        // the list.
        for (qsizetype limit = 0; limit <= text.size() + 3; limit += random.bounded(1, 9)) {
            while (const auto block = parser.parseNextBlock(limit, false)) {
                limited.append(block->tokens);
            }
        }
        // Collects what was held back until the text is known to be complete. These are the
        // arguments test::tokenize uses, so the limit of 0 holds nothing back here.
        while (const auto block = parser.parseNextBlock(0, true)) {
            limited.append(block->tokens);
        }
        ASSERT_EQ(limited, test::tokenize(text)) << text.toStdString();
    }
}

// Tens of thousands of openers on one line (or of lines): a scan that searched
// the rest of the line again for every opener would take minutes here.
TEST(TokenizerRobustness, ManyUnclosedOpenersScanInLinearTime) {
    constexpr int count = 60000;
    const auto repeat = [](const QString& piece, int times) {
        QString text;
        text.reserve(piece.size() * times);
        for (int index = 0; index < times; ++index) {
            text += piece;
        }
        return text;
    };
    // Runs of 1 to 299 backticks, each with a space, make 45149 units. The list below holds them
    // twice, so each run finds its equal exactly 45149 units further on, past many runs of other
    // lengths.
    QString increasingRuns;
    for (int run = 1; run < 300; ++run) {
        increasingRuns += QString(run, u'`') + u' ';
    }
    const QStringList inputs{
        u"[r]: /u\nx "_s + repeat(u"["_s, count) + u"]"_s,
        u"[r]: /u\n"_s + repeat(u"["_s, count) + u"a][b"_s,
        repeat(u"[^"_s, count) + u"]:"_s,
        repeat(u"[["_s, count),
        repeat(u"![a]("_s, count),
        repeat(u"[^a"_s, count),
        repeat(u"<"_s, count) + u" x"_s,
        repeat(u"<sub>"_s, count),
        repeat(u"<sup a"_s, count),
        repeat(u"<!--"_s, count),
        u"x"_s + repeat(u"`"_s, count),
        increasingRuns + increasingRuns,
        u"x"_s + repeat(u"***a"_s, count),
        u"x"_s + repeat(u"~~a"_s, count),
        u"x"_s + repeat(u"h "_s, count),
        repeat(u"\u200B"_s, count) + u"a|b|c\n---|---"_s,
        repeat(u"\u200B"_s, count) + u"---"_s,
        repeat(u"a|b\n"_s, count),
        repeat(u"- [ ]"_s, count),
        u"**"_s + repeat(u"["_s, count) + u"**"_s,
        repeat(u"```\n"_s, 3) + repeat(u"~~~ x\n"_s, count),
        repeat(u"\u0301"_s, count) + u"*a*"_s,
    };
    // No time is measured; a scan that is not linear shows as a test that hardly ends.
    for (const QString& text : inputs) {
        MDMarkdownParser parser;
        parser.setContent(text);
        const QList<MDToken> tokens = parser.tokenizeAll();
        expectInside(tokens, text.size(), text);
    }
}

TEST(TokenizerRobustness, DeepNestingOfSpansTerminates) {
    QString text;
    for (int depth = 0; depth < 2000; ++depth) {
        text += u"***___**__"_s;
    }
    text += u"x"_s;
    // The closing half mirrors the opening one, so each of the 8000 runs before the x has a
    // partner behind it.
    for (int depth = 0; depth < 2000; ++depth) {
        text += u"__**___***"_s;
    }
    expectInside(test::tokenize(text), text.size(), text);
}
