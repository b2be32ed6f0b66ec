/*
 * Checks that localizedStandardCompare and the byte order of localizedStandardSortKey agree on one
 * table of name pairs, so that a list may be sorted by either. The tests run once for each of
 * three locales, which the fixture sets as Qt's default because the functions are given none.
 */
#include "platform/core/NameOrder.h"

#include <QLocale>
#include <QString>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

// Only the sign counts: -1 when first sorts before second, 0 when they are equal, 1 when it sorts
// after.
struct OrderCase {
    const char* name;
    QString first;
    QString second;
    int expected;
};

const OrderCase orderCases[] = {
    {"DigitRunsByValue", "Note 2", "Note 10", -1},
    {"DigitRunsByValueInsideNames", "item9b", "item10a", -1},
    {"LeadingZerosByValue", "a007", "a8", -1},
    {"NumbersLongerThanAMachineWord", "n99999999999999999999", "n100000000000000000000", -1},
    {"CaseIgnored", "Apple", "apple", 0},
    {"CaseIgnoredBeforeOrdering", "B", "a", 1},
    {"ShorterPrefixFirst", "a", "a1", -1},
    {"ExtensionAfterStem", "a.md", "a1.md", -1},
    {"AccentsCount", "cote", "c\u00f4te", -1},
    {"LettersByAlphabetNotCodeUnit", "\u00e9clair", "zebra", -1},
    {"EmptyFirst", "", "a", -1},
    {"EqualNames", "Same 1", "Same 1", 0},
};

class NameOrderTest : public ::testing::TestWithParam<QLocale> {
protected:
    void SetUp() override { QLocale::setDefault(GetParam()); }
    // The default locale belongs to the whole process, so it is put back before other tests run.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

// A comparison may return any positive or negative number; this reduces it to 1, 0 or -1 to match
// the table.
int sign(int value) {
    return (value > 0) - (value < 0);
}

TEST_P(NameOrderTest, ComparesAsAFileBrowserDoes) {
    for (const OrderCase& row : orderCases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sign(localizedStandardCompare(row.first, row.second)), row.expected);
        EXPECT_EQ(sign(localizedStandardCompare(row.second, row.first)), -row.expected);
        const QByteArray firstKey = localizedStandardSortKey(row.first);
        const QByteArray secondKey = localizedStandardSortKey(row.second);
        EXPECT_EQ(sign(firstKey.compare(secondKey)), row.expected);
    }
}

TEST_P(NameOrderTest, SortKeyOfALongNameOrdersAsTheComparison) {
    const QString stem(500, u'x');
    // The names differ only after 500 equal letters, so a key cut short would make them equal, and
    // one ordered by characters would put "10" first.
    EXPECT_LT(localizedStandardSortKey(stem + "2"), localizedStandardSortKey(stem + "10"));
}

// The C locale knows no language and is what a test session runs in; the
// rules must hold there as they do for a user with a language set.
INSTANTIATE_TEST_SUITE_P(Locales, NameOrderTest,
                         ::testing::Values(QLocale::c(), QLocale(QLocale::English),
                                           QLocale(QLocale::German, QLocale::Germany)),
                         [](const auto& info) {
                             return info.param.language() == QLocale::C
                                        ? QStringLiteral("C").toStdString()
                                        : info.param.name().toStdString();
                         });

} // namespace
} // namespace quillmar
