/*
 * Checks the values a token carries, which are its ranges, parameters and table cells, and how
 * they hold up when the token is shifted, detached or read from several threads. Short texts are
 * tokenized through the shared helper and compared with fixed ranges. Two tests overwrite the
 * caller's string after tokenizing, which shows that the tokens do not follow later changes to it.
 * The last test feeds parsed blocks into MarkdownTokenIndex and checks the headings and groups it
 * keeps.
 */
#include "TokenDescription.h"
#include "markdown/MDMarkdownParser.h"
#include "markdown/MarkdownTokenIndex.h"

#include <array>
#include <gtest/gtest.h>
#include <thread>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

// The x line in front puts the table at least two units into the text, so a shift by -2 still
// gives ranges that start at 0 or later. Without a table the result is a default token, which the
// callers' checks on kind or row count are there to catch.
MDToken tableToken() {
    const QString text = u"x\n  a | b\n  --- | ---\n  1 | 2\n"_s;
    for (const MDToken& token : test::tokenize(text)) {
        if (token.kind() == MDTokenKind::table) {
            return token;
        }
    }
    return {};
}

} // namespace

TEST(MDToken, ShiftingByZeroKeepsEveryField) {
    const MDToken token = tableToken();
    ASSERT_EQ(token.kind(), MDTokenKind::table);
    EXPECT_EQ(token.shifted(0), token);
}

TEST(MDToken, ShiftingATableMovesRangesAndCellsOnly) {
    const MDToken token = tableToken();
    const MDToken moved = token.shifted(-2);
    EXPECT_EQ(moved.range(), token.range().shifted(-2));
    EXPECT_EQ(moved.contentRange(), token.contentRange().shifted(-2));
    EXPECT_EQ(moved.params(), token.params());
    EXPECT_EQ(moved.completed(), token.completed());
    // The three rows are the header, the dashes and one body row; the dashes are kept as cells
    // like the others.
    ASSERT_EQ(moved.table().size(), 3);
    for (qsizetype row = 0; row < token.table().size(); ++row) {
        ASSERT_EQ(moved.table()[row].size(), token.table()[row].size());
        for (qsizetype cell = 0; cell < token.table()[row].size(); ++cell) {
            const MDTableCell& before = token.table()[row][cell];
            const MDTableCell& after = moved.table()[row][cell];
            EXPECT_EQ(after.range, before.range.shifted(-2));
            EXPECT_EQ(after.content, before.content);
        }
    }
}

// A tokenizer leaves a table's cells to be split when first read: they come
// from the text as it was tokenized, however the caller's string changes
// afterwards, and threads reading copies of the token at once see one split.
TEST(MDToken, TableCellsAreSplitFromTheTokenizedText) {
    QString text = u"  a | b \\| c\n  --- | ---\n  1 | 2\n"_s;
    QList<MDToken> tokens = test::tokenize(text);
    ASSERT_EQ(tokens.size(), 1);
    // The shifted copy is made before any cells have been read and before the string is
    // overwritten, so it too has to split its cells later from the original text.
    const MDToken moved = tokens[0].shifted(5);
    text.fill(u'z');
    const QList<QStringList> contents{{u"a"_s, u"b | c"_s}, {u"---"_s, u"---"_s}, {u"1"_s, u"2"_s}};
    // Lengths count the source, not the content: the cell with the escaped bar takes 7 units from
    // 5, leading space and backslash included, though its content is shorter. The first cell of
    // the first row takes in the indent and starts at 0, while in the second line, which starts at
    // 13, the first cell starts after the indent at 15.
    const QList<QList<Range>> ranges{
        {Range(0, 4), Range(5, 7)}, {Range(15, 4), Range(20, 4)}, {Range(27, 2), Range(30, 2)}};
    std::vector<std::thread> readers;
    std::array<QList<MDTableRow>, 4> read;
    for (std::size_t reader = 0; reader < read.size(); ++reader) {
        // Each thread writes to its own array element, so the token is what they share. The index
        // is captured by value because the loop variable moves on while the threads run.
        readers.emplace_back([&, reader] { read[reader] = tokens[0].table(); });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    for (const QList<MDTableRow>& rows : read) {
        ASSERT_EQ(rows.size(), contents.size());
        for (qsizetype row = 0; row < rows.size(); ++row) {
            ASSERT_EQ(rows[row].size(), contents[row].size());
            for (qsizetype cell = 0; cell < rows[row].size(); ++cell) {
                EXPECT_EQ(rows[row][cell].content, contents[row][cell]);
                EXPECT_EQ(rows[row][cell].range, ranges[row][cell]);
                EXPECT_EQ(moved.table()[row][cell].range, ranges[row][cell].shifted(5));
            }
        }
    }
    EXPECT_EQ(tokens[0].detached(), tokens[0]);
}

TEST(MDToken, KindsConvertToAndFromTheirExactNames) {
    EXPECT_EQ(mdTokenKindFromRawValue(u"bold"), MDTokenKind::bold);
    EXPECT_EQ(mdTokenKindFromRawValue(u"Bold"), std::nullopt);
    EXPECT_EQ(mdTokenKindFromRawValue(u"strikethrough"), std::nullopt);
    // The loop counts through the enum's values up to checkbox, so a kind declared after checkbox
    // would not be visited and this bound would have to move with it.
    for (int index = 0; index <= static_cast<int>(MDTokenKind::checkbox); ++index) {
        const auto kind = static_cast<MDTokenKind>(index);
        EXPECT_EQ(mdTokenKindFromRawValue(QString(rawValue(kind))), kind);
    }
    EXPECT_EQ(rawValue(MDTokenKind::referenceDefinition), "referenceDefinition"_L1);
    // A kind must hash like its name under the same seed, so changing one of the two hashes alone
    // breaks this.
    EXPECT_EQ(qHash(MDTokenKind::italic, 7), qHash("italic"_L1, 7));
}

namespace {

// The fields a token holds for its kind, one row per text with one token.
struct TokenShape {
    const char* name;
    QString text;
    MDTokenKind kind;
    Range range;
    Range contentRange;
    QStringList params;
    bool completed;
};

// GoogleTest finds this function through the argument's namespace and uses it to print the
// parameter, so a failing row shows its name instead of the raw bytes of the struct.
void PrintTo(const TokenShape& row, std::ostream* stream) {
    *stream << row.name;
}

class MDTokenShapes : public testing::TestWithParam<TokenShape> {};

TEST_P(MDTokenShapes, HoldTheFieldsOfTheirKind) {
    const TokenShape& row = GetParam();
    const QList<MDToken> tokens = test::tokenize(row.text);
    ASSERT_EQ(tokens.size(), 1);
    EXPECT_EQ(tokens[0].kind(), row.kind);
    EXPECT_EQ(tokens[0].range(), row.range);
    EXPECT_EQ(tokens[0].contentRange(), row.contentRange);
    EXPECT_EQ(tokens[0].params().toList(), row.params);
    EXPECT_EQ(tokens[0].completed(), row.completed);
    EXPECT_TRUE(tokens[0].table().isEmpty());
}

// The content range need not lie within the token's range or cover the visible text. A fence's
// content starts at the line break after swift, at 8, and runs for 7 units to 15; the closing
// fence adds 3 to the token's length and a fifth parameter. A blockquote token covers its marker
// and both spaces, 0 to 3, while its content is the quote from 3 to 8. A heading's content range
// is just its hash again.
INSTANTIATE_TEST_SUITE_P(
    Cases, MDTokenShapes,
    testing::Values(
        TokenShape{"UnclosedFenceHasFourParams", u"```swift\nlet a\n"_s, MDTokenKind::codeBlock,
                   Range(0, 15), Range(8, 7),
                   QStringList{u"\nlet a\n"_s, u"swift"_s, u"```"_s, u"swift"_s}, false},
        TokenShape{"ClosedFenceHasFiveParams", u"```swift\nlet a\n```"_s, MDTokenKind::codeBlock,
                   Range(0, 18), Range(8, 7),
                   QStringList{u"\nlet a\n"_s, u"swift"_s, u"```"_s, u"swift"_s, u"```"_s}, true},
        TokenShape{"HeadingCoversItsHashesOnly", u"# Title"_s, MDTokenKind::h, Range(0, 1),
                   Range(0, 1), QStringList{u"#"_s}, true},
        TokenShape{"BlockquoteContentRunsToTheLineEnd", u">  quote\nnext"_s,
                   MDTokenKind::blockquote, Range(0, 3), Range(3, 5), QStringList{u">"_s}, true},
        TokenShape{"FileLinkContentIsUntrimmed", u"[[ a ]]"_s, MDTokenKind::file, Range(0, 7),
                   Range(2, 3), QStringList{u" a "_s}, true}),
    [](const testing::TestParamInfo<TokenShape>& info) { return info.param.name; });

} // namespace

TEST(MDToken, ParamsCompareByValueWhateverTheirStorage) {
    const QString text = u"**bold**"_s;
    const QList<MDToken> tokens = test::tokenize(text);
    ASSERT_EQ(tokens.size(), 1);
    EXPECT_EQ(tokens[0].params(), MDTokenParams{u"bold"_s});
    EXPECT_EQ(tokens[0].params().view(0), u"bold");
    EXPECT_NE(tokens[0].params(), (MDTokenParams{u"bold"_s, u"x"_s}));
}

TEST(MDToken, DetachedTokenKeepsItsValues) {
    QString text = u"a [link](https://x.y) <b>"_s;
    const QList<MDToken> tokens = test::tokenize(text);
    ASSERT_EQ(tokens.size(), 2);
    // Detaching happens before the string is overwritten, and the comparisons after it, so a
    // detached token that still read the caller's string would show z instead of its link or tag.
    const MDToken link = tokens[0].detached();
    const MDToken tag = tokens[1].detached();
    text.fill(u'z');
    EXPECT_EQ(link, tokens[0]);
    EXPECT_EQ(link.params().toList(), (QStringList{u"link"_s, u"https://x.y"_s}));
    EXPECT_EQ(tag.params().toList(), QStringList{u"tag"_s});
}

TEST(MarkdownTokenIndex, ListsHeadingsInTextOrder) {
    const QString text = u"**# inner**\n# outer\n"_s;
    MDMarkdownParser parser;
    parser.setContent(text);
    QList<MDToken> tokens;
    QList<MarkdownTokenIndex::Group> groups;
    while (const auto block = parser.parseNextBlock(0, true)) {
        // A group records the half-open span of its tokens in the joined list, so it has to be
        // added before the block's tokens are: the list's size is then still the index of the
        // first one.
        groups.append({block->range, tokens.size(), tokens.size() + block->tokens.size()});
        tokens.append(block->tokens);
    }
    const MarkdownTokenIndex index(text, tokens, groups, parser.referenceURLs());
    EXPECT_EQ(index.length(), text.size());
    ASSERT_EQ(index.headings().size(), 2);
    // The heading inside the bold text counts as well: its hash is at 2, after the two stars. The
    // bold text ends at 11, its line break takes that unit, and the outer hash follows at 12.
    EXPECT_EQ(index.headings()[0].range().location, 2);
    EXPECT_EQ(index.headings()[1].range().location, 12);
    EXPECT_EQ(index.groups().size(), 2);
    EXPECT_EQ(index.groups()[0].match, Range(0, 11));
}
