/*
 * Checks the preparation of long notes, which yields a storage, an optional outline and the
 * attributes both were made for. Length decides how much is prepared: short notes give null, long
 * ones a storage, and the longest ones a storage without an outline. The other tests compare the
 * outline with one parsed directly, cancel the work beforehand, and check which attributes count
 * when prepared content is matched against a view.
 */
#include "editor/PreparedMarkdownText.h"
#include "editor/PreparedNoteFixture.h"
#include "support/TestSupport.h"
#include "textkit/QMTextStorage.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::baseAttributes;
using test::generatedNote;

// One row for each side of the two length limits. The outlined value matters only when prepared is
// true, because the test returns early on a null result.
struct SizeCase {
    const char* name;
    qsizetype length;
    bool prepared;
    bool outlined;
};

class PreparedMarkdownTextSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(PreparedMarkdownTextSizes, PreparesLongNotesAndOutlinesThoseNotTooLong) {
    const SizeCase& size = GetParam();
    const QString text = generatedNote(size.length);
    const Attributes attributes = baseAttributes();

    const auto prepared = PreparedMarkdownText::prepare(text, attributes);

    // Must stop the test on a mismatch, since the lines below dereference the result.
    ASSERT_EQ(prepared != nullptr, size.prepared);
    if (!prepared)
        return;
    EXPECT_EQ(prepared->storage()->string(), text);
    EXPECT_EQ(prepared->outline().has_value(), size.outlined);
    EXPECT_EQ(prepared->attributes(), attributes);
    Range run;
    // Looking at the first and the last unit shows that the attributes reach over the whole text
    // and not just its beginning.
    const auto first = prepared->storage()->attributesAtIndex(0, &run);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(prepared->attributesMatch(*first));
    const auto last = prepared->storage()->attributesAtIndex(text.size() - 1);
    ASSERT_TRUE(last.has_value());
    EXPECT_TRUE(prepared->attributesMatch(*last));
    // A QObject belongs to one thread, so the storage has to live on the application's thread to
    // be usable by the view there.
    EXPECT_EQ(prepared->storage()->thread(), QCoreApplication::instance()->thread());
}

INSTANTIATE_TEST_SUITE_P(Thresholds, PreparedMarkdownTextSizes,
                         testing::Values(SizeCase{"JustTooShort", 999'999, false, false},
                                         SizeCase{"Shortest", 1'000'000, true, true},
                                         SizeCase{"LongestOutlined", 4'000'000, true, true},
                                         SizeCase{"TooLongForOutline", 4'000'001, true, false}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                             return info.param.name;
                         });

TEST(PreparedMarkdownText, OutlineEqualsOneBuiltOnTheCallingThread) {
    // 1,200,000 units lie between the limits of 1,000,000 and 4,000,000, so an outline must be
    // present.
    const QString text = generatedNote(1'200'000);
    const auto prepared = PreparedMarkdownText::prepare(text, baseAttributes());
    // Both parses use the same piece length, and the callback that answers false lets this one run
    // to its end.
    const auto direct = MarkdownOutline::parsePieces(text, PreparedMarkdownText::outlinePieceLength,
                                                     [] { return false; });

    ASSERT_TRUE(prepared && prepared->outline() && direct);
    EXPECT_EQ(*prepared->outline(), *direct);
    // Two empty outlines would also be equal, so these checks make sure the comparison above had
    // headings and blocks to compare.
    EXPECT_FALSE(prepared->outline()->headings().isEmpty());
    EXPECT_FALSE(prepared->outline()->blocks().isEmpty());
}

TEST(PreparedMarkdownText, RaisedCancellationGivesNothing) {
    dispatch::CancellationFlag cancellation;
    cancellation.cancel();
    // The text has the shortest length that is prepared, so null can only come from the
    // cancellation and not from the note being too short.
    EXPECT_EQ(
        PreparedMarkdownText::prepare(generatedNote(1'000'000), baseAttributes(), cancellation),
        nullptr);
}

TEST(PreparedMarkdownText, ComparesFontColourAndParagraphStyleOnly) {
    const Attributes base = baseAttributes();
    // Matching looks at the attributes alone, so these objects can do without a storage and an
    // outline.
    const PreparedMarkdownText prepared(nullptr, std::nullopt, base);
    const PreparedMarkdownText withoutStyle(nullptr, std::nullopt,
                                            base.without(AttributeName::ParagraphStyle));
    // The base style has a line spacing of 5, so 8 makes the two styles differ in just this one
    // value.
    ParagraphStyle wider;
    wider.lineSpacing = 8;

    struct Case {
        const char* name;
        // Held by reference, so the objects have to be declared before the table and outlive it.
        const PreparedMarkdownText& prepared;
        Attributes other;
        bool matches;
    };
    const Case cases[] = {
        {"equal values", prepared, baseAttributes(), true},
        {"other names ignored", prepared,
         base.with(AttributeName::Kern, 2.0).with(QStringLiteral("Custom"), 1), true},
        {"both lack a paragraph style", withoutStyle, base.without(AttributeName::ParagraphStyle),
         true},
        {"only one lacks a paragraph style", prepared, base.without(AttributeName::ParagraphStyle),
         false},
        {"font size changed", prepared,
         base.with(AttributeName::Font, QFont(QStringLiteral("Sans"), 14)), false},
        {"font value not a font", prepared, base.with(AttributeName::Font, QStringLiteral("Sans")),
         false},
        {"theme colour changed", prepared,
         base.with(AttributeName::ForegroundColor, QColor(Qt::white)), false},
        {"line spacing changed", prepared,
         base.with(AttributeName::ParagraphStyle, QVariant::fromValue(wider)), false},
    };
    for (const Case& check : cases)
        EXPECT_EQ(check.prepared.attributesMatch(check.other), check.matches) << check.name;

    // A value of the wrong type on both sides counts as absent on both.
    const PreparedMarkdownText textFont(nullptr, std::nullopt,
                                        base.with(AttributeName::Font, QStringLiteral("Sans")));
    // The stored font is a string and the other side has none, and yet they match: a font of the
    // wrong type is treated like a missing one.
    EXPECT_TRUE(textFont.attributesMatch(base.without(AttributeName::Font)));
}

} // namespace
} // namespace quillmar
