#include "platform/core/TextDifference.h"

#include <QString>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using quillmar::Range;
using quillmar::TextDifference;

namespace {

// The new text rebuilt from the old one and the stretches: what the editor
// does when it takes in an outside change.
QString applied(const QString& before, const QString& after, const TextDifference& difference) {
    QString result;
    std::int64_t at = 0;
    for (const auto& stretch : difference.stretches()) {
        result += before.mid(at, stretch.before.location - at);
        result += after.mid(stretch.after.location, stretch.after.length);
        at = stretch.before.end();
    }
    return result + before.mid(at);
}

// Where a caret (marked "|" in before) lands in after: marked "|" there too.
struct CaretRow {
    const char* name;
    const char16_t* before;
    const char16_t* after;
};

void expectCaretMapsAsMarked(const CaretRow& row, TextDifference::Caret caret) {
    QString before = QString::fromUtf16(row.before);
    QString after = QString::fromUtf16(row.after);
    const qsizetype location = before.indexOf(u'|');
    const qsizetype expected = after.indexOf(u'|');
    before.remove(location, 1);
    after.remove(expected, 1);
    const auto difference = TextDifference::between(before, after);
    EXPECT_EQ(difference.mapLocation(location, caret), expected) << row.name;
    EXPECT_EQ(applied(before, after, difference), after) << row.name;
}

// A caret the person is typing at: what arrives right at it goes after it,
// so that the typing goes on where it was.
TEST(TextDifference, CaretsKeepTheirPlaceInTheTextAroundEveryChange) {
    const CaretRow rows[] = {
        {"lines added above and below", u"Top\nP1\nP2|\nEnd\n",
         u"New top\nTop\nP1\nP2|\nEnd\nNew end\n"},
        {"caret at the end, lines added at both ends", u"P1\nP2|", u"Above\nP1\nP2|\nBelow\n"},
        {"changes in three places", u"alpha\nbeta\ngamma|\ndelta\nepsilon\n",
         u"ALPHA\nbeta\ngamma|\nDELTA\nepsilon!\n"},
        {"a word changed earlier in the caret's line", u"the old dog| runs",
         u"the young dog| runs"},
        {"words changed on both sides in the caret's line", u"one two| three", u"1 two| 3"},
        {"caret at the start of a line with lines inserted above it", u"A\n|B\n", u"A\nX\nY\n|B\n"},
        {"caret at the start of the text, a line inserted above", u"|Title\n",
         u"From the phone\n|Title\n"},
        {"caret on the empty last line, a line appended above it", u"Milk\n|",
         u"Milk\nfrom the phone\n|"},
        {"append after the caret", u"# Shakshuka\nEggs|", u"# Shakshuka\nEggs|\nBread\n"},
        {"insertion right at the caret", u"ab|cd", u"ab|XXcd"},
        {"caret in a removed stretch", u"keep [gone|] keep", u"keep | keep"},
        {"caret in a replaced stretch", u"a [ol|d] b", u"a [new|] b"},
        {"caret in rewritten text that shares a letter", u"old te|xt", u"new|"},
        {"caret in a deleted line", u"one\ntw|o\nthree\n", u"one\n|three\n"},
        {"same text", u"same| text", u"same| text"},
        {"text gone", u"all|", u"|"},
        {"caret at the start", u"|text", u"|new text"},
    };
    for (const CaretRow& row : rows) {
        expectCaretMapsAsMarked(row, TextDifference::Caret::typing);
    }
}

// A caret that was only put somewhere: what arrives right at it goes before
// it. Elsewhere it maps as a typing caret does.
TEST(TextDifference, APlacedCaretStaysAfterWhatArrivesAtIt) {
    const CaretRow rows[] = {
        {"insertion right at the caret", u"ab|cd", u"abXX|cd"},
        {"append at the caret at the end of the last line", u"# Shakshuka\nEggs|",
         u"# Shakshuka\nEggs\nBread\n|"},
        {"caret on the empty last line, a line appended", u"Milk\n|", u"Milk\nBread\n|"},
        {"caret at the start of a line with lines inserted above it", u"A\n|B\n", u"A\nX\n|B\n"},
        {"lines added above and below", u"Top\nP1\nP2|\nEnd\n",
         u"New top\nTop\nP1\nP2|\nEnd\nNew end\n"},
        {"caret in a replaced stretch", u"a [ol|d] b", u"a [new|] b"},
    };
    for (const CaretRow& row : rows) {
        expectCaretMapsAsMarked(row, TextDifference::Caret::placed);
    }
}

TEST(TextDifference, SelectionsKeepTheirTextAndLeaveWhatArrivesAtTheirEndsOutside) {
    const QString before = QStringLiteral("Hello old world\nsecond line\n");
    const QString after = QStringLiteral("Hello newer world\nthe second line\n");
    const auto difference = TextDifference::between(before, after);
    // "Hello" and "world" keep their text; a selection across "old" takes in
    // what replaced it; "second line" does not take in "the " before it.
    EXPECT_EQ(difference.mapRanges({Range(0, 5), Range(2, 8), Range(10, 5), Range(16, 11)}),
              (std::vector<Range>{Range(0, 5), Range(2, 10), Range(12, 5), Range(22, 11)}));
}

TEST(TextDifference, NeverSplitsASurrogatePair) {
    const struct {
        const char* name;
        const char16_t* before;
        const char16_t* after;
    } rows[] = {
        {"same first unit", u"a\U0001F600b", u"a\U0001F601b"},
        {"same second unit", u"x\U0001F600", u"x\U0001F200"},
        {"among other changes", u"one \U0001F600 two\nthree", u"ONE \U0001F601 two\nthree!"},
    };
    for (const auto& row : rows) {
        const QString before = QString::fromUtf16(row.before);
        const QString after = QString::fromUtf16(row.after);
        const auto difference = TextDifference::between(before, after);
        for (const auto& stretch : difference.stretches()) {
            for (const auto& [text, range] :
                 {std::pair(&before, stretch.before), std::pair(&after, stretch.after)}) {
                for (const std::int64_t edge : {range.location, range.end()}) {
                    EXPECT_FALSE(edge > 0 && edge < text->size() && (*text)[edge].isLowSurrogate())
                        << row.name;
                }
            }
        }
        EXPECT_EQ(applied(before, after, difference), after) << row.name;
    }
}

// A note of some megabytes with a line changed near its start and one near
// its end: everything between keeps its place. Rewritten on every line, it
// is still compared (as one replaced stretch, trimmed of what both share).
TEST(TextDifference, MapsThroughChangesOfALongNoteAndThroughAWholeRewrite) {
    QString before;
    for (int line = 0; line < 100'000; ++line) {
        before += QStringLiteral("Line %1 of the long note\n").arg(line);
    }
    QString after = before;
    after.replace(QStringLiteral("Line 10 of"), QStringLiteral("Line ten of"));
    after.replace(QStringLiteral("Line 99990 of"), QStringLiteral("Line 99990 (changed) of"));
    const qsizetype middle = before.indexOf(QStringLiteral("Line 50000 of"));
    const auto difference = TextDifference::between(before, after);
    EXPECT_EQ(difference.mapLocation(middle), after.indexOf(QStringLiteral("Line 50000 of")));
    EXPECT_EQ(applied(before, after, difference), after);

    QString rewritten = before;
    rewritten.replace(QStringLiteral(" of the long note"), QStringLiteral(" of a longer note"));
    const auto rewrite = TextDifference::between(before, rewritten);
    EXPECT_EQ(applied(before, rewritten, rewrite), rewritten);
    EXPECT_EQ(rewrite.mapLocation(0), 0);
    EXPECT_EQ(rewrite.mapLocation(before.size()), rewritten.size());
}

// Too many lines changed to compare them in detail: a caret in the middle
// of the note stayed at its line's number and column instead of going to the
// end of what replaced the lines. Its line number is clamped to the new
// text's last line, its column to the line's length, and it never lands
// inside a surrogate pair.
TEST(TextDifference, PastTheBoundsACaretKeepsItsLineNumberAndColumn) {
    const auto lines = [](int count, const QString& pattern) {
        QString text;
        for (int line = 0; line < count; ++line) {
            text += pattern.arg(line);
        }
        return text;
    };
    const QString before = lines(3000, QStringLiteral("line %1 of the note\n"));
    const auto lineStart = [](const QString& text, int line) {
        qsizetype at = 0;
        for (int passed = 0; passed < line; ++passed) {
            at = text.indexOf(u'\n', at) + 1;
        }
        return at;
    };
    const struct {
        const char* name;
        QString after;
        int line;
        int column;
        int expectedLine;
        int expectedColumn;
    } rows[] = {
        {"every line rewritten", lines(3000, QStringLiteral("LINE %1 OF THE NOTE!\n")), 1500, 4,
         1500, 4},
        {"lines shorter than the column", lines(3000, QStringLiteral("%1\n")), 1500, 12, 1500, 4},
        {"fewer lines than the caret's number", lines(2000, QStringLiteral("Row %1\n")), 2500, 3,
         1999, 3},
        {"the column inside a surrogate pair",
         lines(3000, QString::fromUtf16(u"%1\U0001F600\U0001F600\n")), 1500, 5, 1500, 4},
    };
    for (const auto& row : rows) {
        const auto difference = TextDifference::between(before, row.after);
        EXPECT_EQ(difference.mapLocation(lineStart(before, row.line) + row.column),
                  lineStart(row.after, row.expectedLine) + row.expectedColumn)
            << row.name;
        EXPECT_EQ(applied(before, row.after, difference), row.after) << row.name;
    }
}

// Random texts of a few lines from a small alphabet (so that lines and
// characters repeat) and random edits: the stretches always rebuild the new
// text, stay in order without meeting, and map every position in order.
TEST(TextDifference, RandomEditsAlwaysRebuildTheNewText) {
    std::mt19937 random(20240611);
    const QString alphabet = QString::fromUtf16(u"ab\n\U0001F600");
    const auto randomText = [&](int length) {
        QString text;
        while (text.size() < length) {
            const int pick = int(random() % 4);
            text += pick == 3 ? alphabet.mid(3, 2) : alphabet.mid(pick, 1);
        }
        return text;
    };
    for (int round = 0; round < 2000; ++round) {
        const QString before = randomText(int(random() % 40));
        QString after = before;
        for (int edit = int(random() % 4); edit >= 0; --edit) {
            qsizetype at = after.isEmpty() ? 0 : qsizetype(random() % (after.size() + 1));
            if (at > 0 && at < after.size() && after[at].isLowSurrogate()) {
                --at;
            }
            qsizetype length = qsizetype(random() % 4);
            while (at + length < after.size() && after[at + length].isLowSurrogate()) {
                ++length;
            }
            after.replace(at, std::min(length, after.size() - at), randomText(int(random() % 5)));
        }
        const auto difference = TextDifference::between(before, after);
        ASSERT_EQ(applied(before, after, difference), after)
            << before.toStdString() << " -> " << after.toStdString();
        std::int64_t previousEnd = -1;
        std::int64_t previousMapped = 0;
        for (const auto& stretch : difference.stretches()) {
            ASSERT_GT(stretch.before.location, previousEnd);
            previousEnd = stretch.before.end();
        }
        for (std::int64_t location = 0; location <= before.size(); ++location) {
            const std::int64_t mapped = difference.mapLocation(location);
            ASSERT_GE(mapped, previousMapped);
            ASSERT_LE(mapped, after.size());
            previousMapped = mapped;
        }
    }
}

} // namespace
