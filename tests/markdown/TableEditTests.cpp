/*
 * Checks table edits by applying them to the text and reading the result again. A test takes the
 * table token from a text, asks MarkdownTableEdit for a replacement and splices it in with
 * applied(). It then compares the new text, or the rows found in it, with the expected ones. Token
 * ranges are positions in the text they were scanned from, so token and text always travel
 * together and an edited text is tokenized anew. The round trip also runs /usr/bin/cmark-gfm as a
 * second reader.
 */
#include "TokenDescription.h"
#include "markdown/MarkdownTableEdit.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

using Rows = QList<QStringList>;

// Gives the first table of the text, or nothing when the tokenizer finds none.
std::optional<MDToken> tableIn(const QString& text) {
    for (const MDToken& token : test::tokenize(text)) {
        if (token.kind() == MDTokenKind::table) {
            return token;
        }
    }
    return std::nullopt;
}

// For texts that must hold a table. A function with a return value cannot use ASSERT, so a missing
// table is recorded as a failure and the caller goes on with a default token.
MDToken table(const QString& text) {
    const auto token = tableIn(text);
    EXPECT_TRUE(token) << text.toStdString();
    return token.value_or(MDToken());
}

// The edit's range counts in the text before the edit. A range of length 0 inserts, and the
// caller's text stays as it was.
QString applied(const QString& text, const MarkdownTableEdit& edit) {
    QString result = text;
    result.replace(edit.range.location, edit.range.length, edit.replacement);
    return result;
}

// The cell contents of the table in text, the delimiter row left out.
Rows ourShape(const QString& text) {
    Rows rows;
    const auto token = tableIn(text);
    if (!token) {
        return rows;
    }
    for (qsizetype row = 0; row < token->table().size(); ++row) {
        // The token keeps the delimiter row at index 1, so the first body row is at index 2. cmark
        // renders no such row, and leaving it out here makes both shapes comparable.
        if (row == 1) {
            continue;
        }
        QStringList cells;
        for (const MDTableCell& cell : token->table()[row]) {
            cells.append(cell.content);
        }
        rows.append(cells);
    }
    return rows;
}

// The rows and cells cmark-gfm's table extension renders for the text.
Rows cmarkShape(const QString& text) {
    QProcess process;
    process.start(u"/usr/bin/cmark-gfm"_s, {u"--extension"_s, u"table"_s});
    EXPECT_TRUE(process.waitForStarted(test::hangGuardMs));
    process.write(text.toUtf8());
    // cmark-gfm reads its input to the end, so without closing the channel it would wait for more
    // and the wait below would run out.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(test::hangGuardMs));
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    // Takes header and body cells alike and allows attributes, such as the alignment on the
    // opening tag. The captured text is HTML and is not unescaped, so expected cells should do
    // without characters like & or <.
    static const QRegularExpression cellPattern(u"<t[hd][^>]*>(.*?)</t[hd]>"_s);
    Rows rows;
    // The part before the first <tr> is no row and is dropped.
    for (const QString& row : html.split(u"<tr>"_s).mid(1)) {
        QStringList cells;
        for (const auto& match : cellPattern.globalMatch(row)) {
            cells.append(match.captured(1));
        }
        rows.append(cells);
    }
    return rows;
}

// The paragraph in front moves the table to position 6, so an edit that counted from the table's
// start instead of the text's would land in the wrong place.
const QString people =
    u"para\n\n| Name | Age |\n| :--- | ---: |\n| Ann | 30 |\n| Bob | 41 |\n\nend"_s;

} // namespace

TEST(TableEdit, EditsRoundTripThroughTheTokenizerAndCmark) {
    using Edit = std::function<std::optional<MarkdownTableEdit>(const MDToken&, QStringView)>;
    struct Case {
        const char* name;
        QString text;
        // Gets the table token and the text it came from.
        Edit edit;
        // The header row first, then the body rows, without the delimiter row.
        Rows expected;
    };
    const QString wide = u"| a | b | c |\n| --- | --- | --- |\n| 1 | 2 | 3 |\n"_s;
    // Two ways of counting rows meet here. updateCell counts the token's rows, so row 2 is Ann,
    // while insertRow and deleteRow count body rows, where Ann is 0. insertRow and insertColumn
    // take the place of the new one: with two body rows, 2 appends after Bob. A typed pipe has to
    // come back as part of its cell, and a line break as a space, or the row would fall apart.
    const Case cases[] = {
        {"cell text",
         people,
         [](auto& t, auto s) { return MarkdownTableEdit::updateCell(2, 1, u"31"_s, t, s); },
         {{u"Name"_s, u"Age"_s}, {u"Ann"_s, u"31"_s}, {u"Bob"_s, u"41"_s}}},
        {"typed pipe and line break stay in the cell",
         people,
         [](auto& t, auto s) { return MarkdownTableEdit::updateCell(3, 0, u"B|o\nb"_s, t, s); },
         {{u"Name"_s, u"Age"_s}, {u"Ann"_s, u"30"_s}, {u"B|o b"_s, u"41"_s}}},
        {"header cell",
         people,
         [](auto& t, auto s) { return MarkdownTableEdit::updateCell(0, 0, u"Who"_s, t, s); },
         {{u"Who"_s, u"Age"_s}, {u"Ann"_s, u"30"_s}, {u"Bob"_s, u"41"_s}}},
        {"row before the first",
         people,
         [](auto& t, auto s) { return MarkdownTableEdit::insertRow(0, t, s); },
         {{u"Name"_s, u"Age"_s}, {u""_s, u""_s}, {u"Ann"_s, u"30"_s}, {u"Bob"_s, u"41"_s}}},
        {"row after the last",
         people,
         [](auto& t, auto s) { return MarkdownTableEdit::insertRow(2, t, s); },
         {{u"Name"_s, u"Age"_s}, {u"Ann"_s, u"30"_s}, {u"Bob"_s, u"41"_s}, {u""_s, u""_s}}},
        {"delete a row",
         people,
         [](auto& t, auto s) { return MarkdownTableEdit::deleteRow(0, t, s); },
         {{u"Name"_s, u"Age"_s}, {u"Bob"_s, u"41"_s}}},
        {"column in front",
         people,
         [](auto& t, auto s) { return MarkdownTableEdit::insertColumn(0, t, s); },
         {{u""_s, u"Name"_s, u"Age"_s}, {u""_s, u"Ann"_s, u"30"_s}, {u""_s, u"Bob"_s, u"41"_s}}},
        {"column at the end",
         people,
         [](auto& t, auto s) { return MarkdownTableEdit::insertColumn(2, t, s); },
         {{u"Name"_s, u"Age"_s, u""_s}, {u"Ann"_s, u"30"_s, u""_s}, {u"Bob"_s, u"41"_s, u""_s}}},
        {"delete the middle column",
         wide,
         [](auto& t, auto s) { return MarkdownTableEdit::deleteColumn(1, t, s); },
         {{u"a"_s, u"c"_s}, {u"1"_s, u"3"_s}}},
        {"delete the first column",
         wide,
         [](auto& t, auto s) { return MarkdownTableEdit::deleteColumn(0, t, s); },
         {{u"b"_s, u"c"_s}, {u"2"_s, u"3"_s}}},
        {"column into rows without outer pipes",
         u"a | b\n--- | ---\n1 | 2"_s,
         [](auto& t, auto s) { return MarkdownTableEdit::insertColumn(0, t, s); },
         {{u""_s, u"a"_s, u"b"_s}, {u""_s, u"1"_s, u"2"_s}}},
    };
    for (const Case& c : cases) {
        const auto edit = c.edit(table(c.text), c.text);
        ASSERT_TRUE(edit) << c.name;
        const QString result = applied(c.text, *edit);
        EXPECT_EQ(ourShape(result), c.expected) << c.name << "\n" << result.toStdString();
        // Our tokenizer could misread a bad edit in the same way the edit was built; an
        // independent reader would not.
        EXPECT_EQ(cmarkShape(result), c.expected) << c.name << "\n" << result.toStdString();
    }
}

TEST(TableEdit, CellTextKeepsTheColumnWidthAndRefusesNoChange) {
    const QString text = u"|  abc  | x |\n| --- | --- |\n|  abc  | y |"_s;
    const MDToken token = table(text);
    const auto shorter = MarkdownTableEdit::updateCell(2, 0, u"d"_s, token, text);
    ASSERT_TRUE(shorter);
    // The cell between its pipes is 7 units wide. One space, the d and five spaces fill the same
    // 7, so the columns stay aligned in the source.
    EXPECT_EQ(shorter->replacement, u" d     "_s);
    EXPECT_EQ(shorter->range.length, 7);
    // The new text is trimmed before it is compared, so " abc\t" equals the cell's "abc" and there
    // is nothing to edit.
    EXPECT_FALSE(MarkdownTableEdit::updateCell(2, 0, u" abc\t"_s, token, text));
    EXPECT_FALSE(MarkdownTableEdit::updateCell(1, 0, u"x"_s, token, text)) << "delimiter row";
    EXPECT_FALSE(MarkdownTableEdit::updateCell(5, 0, u"x"_s, token, text));
    EXPECT_FALSE(MarkdownTableEdit::updateCell(2, -1, u"x"_s, token, text));
}

TEST(TableEdit, CellBeyondTheRowAppendsEmptyCellsFirst) {
    const QString text = u"| a | b |\n| --- | --- |\n| 1 | 2 |"_s;
    // The row has cells 0 and 1 only. The inserted text adds cells 2 and 3 empty and puts z in
    // cell 4, going on from the row's closing pipe.
    const auto edit = MarkdownTableEdit::updateCell(2, 4, u"z"_s, table(text), text);
    ASSERT_TRUE(edit);
    EXPECT_EQ(*edit, (MarkdownTableEdit{Range(text.size(), 0), u"  |  | z |"_s}));
}

TEST(TableEdit, RowDeletionKeepsOneBodyRowAndItsLineBreaks) {
    const QString single = u"| a | b |\n| --- | --- |\n| 1 | 2 |\n"_s;
    // The only body row cannot be deleted.
    EXPECT_FALSE(MarkdownTableEdit::deleteRow(0, table(single), single));
    // Each row with the text written with LF and with CRLF line ends: a
    // break goes whole, never leaving a stray "\r".
    const struct {
        // Counted among the body rows, so 0 is the row below the delimiter row.
        qsizetype row;
        QString text;
        QString expected;
    } cases[] = {
        {1, u"| a | b |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 |"_s,
         u"| a | b |\n| --- | --- |\n| 1 | 2 |"_s},
        {0, u"| a | b |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 |\n"_s,
         u"| a | b |\n| --- | --- |\n| 3 | 4 |\n"_s},
        {1, u"| a | b |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 |\n\nafter"_s,
         u"| a | b |\n| --- | --- |\n| 1 | 2 |\n\nafter"_s},
    };
    // A last row without a line break behind it takes the break before it, so the text does not
    // end in an empty line. Another row takes its own break, and the blank line before "after"
    // stays.
    for (const auto& c : cases) {
        for (const QString& text : {c.text, QString(c.text).replace(u"\n"_s, u"\r\n"_s)}) {
            const auto edit = MarkdownTableEdit::deleteRow(c.row, table(text), text);
            ASSERT_TRUE(edit) << text.toStdString();
            const QString expected =
                text.contains(u'\r') ? QString(c.expected).replace(u"\n"_s, u"\r\n"_s) : c.expected;
            EXPECT_EQ(applied(text, *edit), expected);
        }
    }
    const QString lastLine = cases[0].text;
    // Two body rows have the indexes 0 and 1, so 2 is refused.
    EXPECT_FALSE(MarkdownTableEdit::deleteRow(2, table(lastLine), lastLine));
}

TEST(TableEdit, DeletingAColumnNeverEndsTheTableEarly) {
    // Rows that would lose their only pipe keep it, so the rows after them
    // stay in the table.
    const QString text = u"a | b | c\n--- | --- | ---\n1 | 2\n|x\n4 | 5 | 6"_s;
    // "1 | 2" loses its second cell but keeps the pipe as "1 |". "|x" has no second cell and stays
    // as it is.
    const auto second = MarkdownTableEdit::deleteColumn(1, table(text), text);
    ASSERT_TRUE(second);
    EXPECT_EQ(applied(text, *second), u"a | c\n--- | ---\n1 |\n|x\n4 | 6"_s);
    // Here "1 | 2" becomes "| 2", and "|x" is left as a bare pipe, which still counts as a row.
    const auto first = MarkdownTableEdit::deleteColumn(0, table(text), text);
    ASSERT_TRUE(first);
    const QString result = applied(text, *first);
    EXPECT_EQ(result, u" b | c\n --- | ---\n| 2\n|\n 5 | 6"_s);
    // The header, the delimiter row and all three body rows are still in one table.
    EXPECT_EQ(table(result).table().size(), 5);
}

TEST(TableEdit, ANewColumnsDelimiterCellIsSpacedAsItsNeighbours) {
    struct Case {
        const char* name;
        QString text;
        // The place of the new column, from 0 in front to the column count at the end.
        qsizetype column;
        std::string delimiterLine;
    };
    const QString spaced = u"| Name | Age |\n| :---: | ---: |\n| Ann | 30 |"_s;
    const QString bare = u"|Name|Age|\n|:---:|---:|\n|Ann|30|"_s;
    // The new delimiter cell is always a plain --- without colons, so it does not take over a
    // neighbour's alignment; only the spaces around it follow the table.
    const Case cases[] = {
        {"spaced, between two columns", spaced, 1, "| :---: | --- | ---: |"},
        {"spaced, after the last column", spaced, 2, "| :---: | ---: | --- |"},
        {"bare, in front", bare, 0, "|---|:---:|---:|"},
        {"bare, between two columns", bare, 1, "|:---:|---|---:|"},
        {"bare, after the last column", bare, 2, "|:---:|---:|---|"},
        {"without outer pipes", u"a | b\n--- | ---\n1 | 2"_s, 1, "--- | --- | ---"},
    };
    for (const Case& c : cases) {
        const auto edit = MarkdownTableEdit::insertColumn(c.column, table(c.text), c.text);
        ASSERT_TRUE(edit) << c.name;
        const QString result = applied(c.text, *edit);
        EXPECT_EQ(result.split(u'\n').at(1).toStdString(), c.delimiterLine) << c.name;
        EXPECT_EQ(table(result).table().size(), 3) << c.name << "\n" << result.toStdString();
        // Row 1 is the delimiter row. It needs as many cells as the header for the text to stay a
        // table.
        EXPECT_EQ(table(result).table().at(1).size(), 3) << c.name;
    }
}

TEST(TableEdit, RefusesWhatItCannotDo) {
    const QString two = u"| a | b |\n| --- | --- |\n| 1 | 2 |"_s;
    const MDToken token = table(two);
    EXPECT_FALSE(MarkdownTableEdit::deleteColumn(0, token, two)) << "two columns stay";
    // With two columns the places are 0 to 2, and with one body row, on the next line, 0 and 1.
    EXPECT_FALSE(MarkdownTableEdit::insertColumn(3, token, two));
    EXPECT_FALSE(MarkdownTableEdit::insertRow(2, token, two));
    // The token was scanned from 33 units, so its ranges reach past a text of 10.
    EXPECT_FALSE(MarkdownTableEdit::insertRow(0, token, two.left(10))) << "text shorter";
    const MDToken notATable(MDTokenKind::bold, Range(0, 3), Range(0, 3), {});
    EXPECT_FALSE(MarkdownTableEdit::insertRow(0, notATable, two));
    // deleteTable returns a plain range, not an optional; its refusal is the empty range, which
    // removes nothing.
    EXPECT_EQ(MarkdownTableEdit::deleteTable(notATable, two), Range(0, 0));
}

TEST(TableEdit, DeletingATableLeavesOneBlankLine) {
    for (const QString& lineEnd : {u"\n"_s, u"\r\n"_s}) {
        // Takes its text by value, since replace() changes the string it is called on.
        const auto lines = [&](QString text) { return text.replace(u"\n"_s, lineEnd); };
        const QString between = lines(u"a\n\n| x | y |\n| --- | --- |\n\nb"_s);
        // The table goes with one of the line breaks around it, so the blank lines before and
        // after it become one.
        const Range middle = MarkdownTableEdit::deleteTable(table(between), between);
        EXPECT_EQ(QString(between).remove(middle.location, middle.length), lines(u"a\n\nb"_s));
        const QString atEnd = lines(u"a\n\n| x | y |\n| --- | --- |"_s);
        // With nothing behind the table, the blank line before it goes too and no line break is
        // left at the end.
        const Range last = MarkdownTableEdit::deleteTable(table(atEnd), atEnd);
        EXPECT_EQ(QString(atEnd).remove(last.location, last.length), u"a"_s);
    }
}
