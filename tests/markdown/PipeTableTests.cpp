/*
 * Tests how the parser recognises pipe tables, splits their lines into cells and reports ranges.
 * The parameterised suite tokenizes whole texts and compares one description per token, which also
 * shows what becomes of text around a table or of one that fails to form. The remaining tests go
 * below that level: two call the parser's cell functions directly, and the last checks the offsets
 * stored in a table token.
 */
#include "TokenDescription.h"
#include "markdown/MDMarkdownParser.h"

#include <gtest/gtest.h>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

// A table written as its rows of cell contents, rows joined by " / " and
// cells by ",", with the text its token covers.
QString describeTable(const QString& text, const MDToken& token) {
    QStringList rows;
    for (const MDTableRow& row : token.table()) {
        QStringList cells;
        for (const MDTableCell& cell : row) {
            cells.append(cell.content);
        }
        rows.append(cells.join(u','));
    }
    // The covered text stands before the arrow, so a wrong token range fails the comparison even
    // when the cells are right.
    return text.mid(token.range().location, token.range().length) + u" => "_s + rows.join(u" / "_s);
}

// The name becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits or underscores.
struct TableCase {
    const char* name;
    QString text;
    QStringList expected; // tables described, other tokens as usual
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in place of the
// struct's raw bytes.
void PrintTo(const TableCase& row, std::ostream* stream) {
    *stream << row.name;
}

class PipeTables : public testing::TestWithParam<TableCase> {};

TEST_P(PipeTables, RecognisesTablesAndTheirRows) {
    const TableCase& row = GetParam();
    QStringList descriptions;
    for (const MDToken& token : test::tokenize(row.text)) {
        descriptions.append(token.kind() == MDTokenKind::table ? describeTable(row.text, token)
                                                               : test::describe(row.text, token));
    }
    EXPECT_EQ(descriptions, row.expected) << row.text.toStdString();
}

// The header and delimiter lines must have equally many cells, at least two. In "| a | b | " the
// space behind the last pipe counts as a third cell against two delimiters, so no table forms.
// Body rows are free in their count, as "1|2|3" under two columns shows, but the line "4" has no
// pipe and ends the table. Text of a failed table is tokenized as usual, which is why the italic
// token appears there.
INSTANTIATE_TEST_SUITE_P(
    Cases, PipeTables,
    testing::Values(
        TableCase{"OneHeaderCellIsNoTable", u"| a |\n| --- |"_s, {}},
        TableCase{
            "TwoWordsWithOnePipe", u"a | b\n--- | ---"_s, {u"a | b\n--- | --- => a,b / ---,---"_s}},
        TableCase{"DelimiterCountMustMatch",
                  u"a | b\n--- | --- | ---\n*x*"_s,
                  {u"italic:\"*x*\"{\"x\"}[x]"_s}},
        TableCase{"AlignedDelimiters",
                  u"|a|b|c|\n|:---|---:|:---:|"_s,
                  {u"|a|b|c|\n|:---|---:|:---:| => a,b,c / :---,---:,:---:"_s}},
        TableCase{"ShortDelimiterIsNoTable", u"a | b\n-- | ---"_s, {}},
        TableCase{"SpacesAfterTheClosingPipeAddACell", u"| a | b | \n|---|---|"_s, {}},
        TableCase{"EscapedPipeStaysInTheCell",
                  u"a \\| b | c\n--- | ---"_s,
                  {u"a \\| b | c\n--- | --- => a | b,c / ---,---"_s}},
        TableCase{"BodyRowsMayDifferInCellCount",
                  u"a|b\n---|---\n1|2|3\n4"_s,
                  {u"a|b\n---|---\n1|2|3 => a,b / ---,--- / 1,2,3"_s}},
        TableCase{"IndentedBodyLineEndsTheTable",
                  u"a|b\n---|---\n1|2\n    3|4"_s,
                  {u"a|b\n---|---\n1|2 => a,b / ---,--- / 1,2"_s}},
        TableCase{"BlankLineEndsTheTable",
                  u"a|b\n---|---\n1|2\n\n3|4"_s,
                  {u"a|b\n---|---\n1|2 => a,b / ---,--- / 1,2"_s}},
        TableCase{"IndentedHeaderIsInsideTheToken",
                  u"x\n  a | b\n  --- | ---\n"_s,
                  {u"  a | b\n  --- | --- => a,b / ---,---"_s}},
        TableCase{
            "CellTextIsNotTokenized",
            u"*a* | [b](c)\n--- | ---\n**d**"_s,
            {u"*a* | [b](c)\n--- | --- => *a*,[b](c) / ---,---"_s, u"bold:\"**d**\"{\"d\"}[d]"_s}},
        TableCase{"ZeroWidthIndentationBeforeAFailedTable", u"\u200B\u200Ba|b|c\n---|---\n"_s, {}}),
    [](const testing::TestParamInfo<TableCase>& info) { return info.param.name; });

struct DelimiterCase {
    QString cell;
    bool valid;
};

TEST(PipeTableCells, DelimiterCells) {
    // A valid cell has at least three dashes in a row, at most one colon on each side, and may
    // have spaces around it but not within. So ":-:" fails for having one dash.
    const DelimiterCase cases[] = {
        {u"---"_s, true},   {u":---"_s, true},   {u"---:"_s, true}, {u" :---: "_s, true},
        {u"-----"_s, true}, {u"--"_s, false},    {u":-:"_s, false}, {u""_s, false},
        {u"- --"_s, false}, {u"::---"_s, false}, {u":"_s, false},
    };
    for (const DelimiterCase& row : cases) {
        EXPECT_EQ(MDMarkdownParser::isDelimiterCell(row.cell), row.valid) << row.cell.toStdString();
    }
}

TEST(PipeTableCells, SplitsAtUnescapedPipes) {
    struct Case {
        QString line;
        QStringList contents;
    };
    // A leading pipe and a closing pipe open no extra cells, so "|" and "||" both give one empty
    // cell. Spaces after the closing pipe do add one. An escaped pipe never splits and loses its
    // backslash in the content, even at the end of the line.
    const Case cases[] = {
        {u"|"_s, {u""_s}},
        {u"||"_s, {u""_s}},
        {u"a"_s, {u"a"_s}},
        {u"| a | b |"_s, {u"a"_s, u"b"_s}},
        {u"a | b |  "_s, {u"a"_s, u"b"_s, u""_s}},
        {u"a | b \\|"_s, {u"a"_s, u"b |"_s}},
        {u"\\| a"_s, {u"| a"_s}},
        {u"|\\|"_s, {u"|"_s}},
    };
    for (const Case& row : cases) {
        MDMarkdownParser parser;
        // The content must be set first, because tableCells takes offsets into it.
        parser.setContent(row.line);
        QStringList contents;
        for (const MDTableCell& cell : parser.tableCells(0, row.line.size())) {
            contents.append(cell.content);
        }
        EXPECT_EQ(contents, row.contents) << row.line.toStdString();
    }
}

TEST(PipeTableCells, CellRangesAreUntrimmedAndIncludeEscapes) {
    // The table's header line starts at 4, after the quote line and its break. The escaped pipe
    // sits at 8 and the separating one at 12.
    const QString text = u"> x\n a \\| b | c\n---|---"_s;
    MDToken table;
    for (const MDToken& token : test::tokenize(text)) {
        if (token.kind() == MDTokenKind::table) {
            table = token;
        }
    }
    // Has to be fatal: without a table token the indexing below would reach into an empty list.
    ASSERT_EQ(table.kind(), MDTokenKind::table);
    EXPECT_EQ(table.range(), Range(4, text.size() - 4));
    const MDTableCell& first = table.table()[0][0];
    EXPECT_EQ(first.content, u"a | b"_s);
    // The scan reaches the line's first character, its indentation, first.
    EXPECT_EQ(first.range, Range(4, 8));
    EXPECT_EQ(text.mid(first.range.location, first.range.length), u" a \\| b "_s);
    // Starts right behind the pipe at 12 and holds the space and "c"; the line break at 15 is left
    // out.
    EXPECT_EQ(table.table()[0][1].range, Range(13, 2));
}

} // namespace
