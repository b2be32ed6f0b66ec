/*
 * Tests a typesetter that collapses hidden text to a single line and can put off laying out long
 * paragraphs, judging it by the line fragments, glyph properties and baselines the LayoutManager
 * reports. load builds a new storage and manager, hide then marks a range as hidden, and the
 * measuring helpers force layout before they read a rectangle. The delegate shared by these loads
 * decides whether a long paragraph is deferred and records the ranges it was asked about. Where
 * the typesetter should not step in, the same text is laid out with and without it and the
 * fragments must be equal.
 */
#include "editor/HiddenLineTypesetter.h"
#include "markdown/attributes/MarkdownAttributeSets.h"
#include "platform/text/LayoutManager.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextFonts.h"
#include "textkit/QMTextStorage.h"

#include <QFont>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace quillmar {
namespace {

constexpr double Width = 300;

// The 5 points show up in the expected heights: a collapsed line followed by more text measures
// the font's line height plus 5, one that ends the text only the line height.
ParagraphStyle noteStyle() {
    ParagraphStyle style;
    style.lineSpacing = 5;
    return style;
}

QFont baseFont() {
    QFont font;
    font.setPointSizeF(13);
    return font;
}

Attributes baseAttributes(const ParagraphStyle& style = noteStyle()) {
    return Attributes{{AttributeName::Font, baseFont()},
                      {AttributeName::ParagraphStyle, QVariant::fromValue(style)}};
}

// Defers unless told otherwise, so a test that wants a long paragraph really laid out must set
// defers to false before layout is forced.
class RecordingDelegate : public HiddenLineTypesetterDelegate {
public:
    bool typesetterShouldDeferLayoutOfParagraph(HiddenLineTypesetter&, Range paragraph) override {
        asked.push_back(paragraph);
        return defers;
    }
    // Grows with each question and is not emptied by load, so a test that loads more than once
    // clears it between rounds.
    std::vector<Range> asked;
    bool defers = true;
};

// A note's text system: a QMTextStorage laid out in a 300-point container,
// by the hidden-line typesetter or, for comparison, the standard one.
class TypesetterFixture : public ::testing::Test {
protected:
    // May be called repeatedly in one test: storage and manager are replaced, while the container
    // and the delegate stay the same.
    void load(const QString& text, const Attributes& attributes = baseAttributes(),
              bool standard = false) {
        storage = std::make_shared<QMTextStorage>();
        storage->setAttributedString(AttributedString(text, attributes));
        manager = std::make_unique<LayoutManager>();
        manager->addTextContainer(&container);
        manager->setTextStorage(storage);
        // With this on, a range can be laid out before the text above it, which is why fragment
        // forces the whole layout before it measures.
        manager->setAllowsNonContiguousLayout(true);
        if (!standard) {
            auto typesetter = std::make_unique<HiddenLineTypesetter>();
            typesetter->setDelegate(&delegate);
            manager->setTypesetter(std::move(typesetter));
        }
    }
    // Takes the full set for the range, font and paragraph style included, and adds the
    // hidden-line mark to it.
    void hide(Range range, const Attributes& attributes) {
        (void)storage->setAttributes(attributes.with(AttributeName::HiddenLine, true), range);
    }
    // Lays out the whole text first, so that no height is an estimate.
    QRectF fragment(std::int64_t glyph, Range* effective = nullptr) {
        // Callers pass character offsets as glyph indexes, which holds because the test texts have
        // one glyph per character.
        manager->ensureLayoutForCharacterRange(Range(0, storage->length()));
        return manager->lineFragmentRectForGlyphAtIndex(glyph, effective);
    }
    double top(std::int64_t glyph) { return fragment(glyph).top(); }
    double lineHeight(const QFont& font) { return manager->defaultLineHeightForFont(font); }

    // Declared before the manager, which is given its address, so it is destroyed after the
    // manager.
    TextContainer container{QSizeF(Width, TextContainer::UnlimitedHeight)};
    std::shared_ptr<QMTextStorage> storage;
    std::unique_ptr<LayoutManager> manager;
    RecordingDelegate delegate;
};

// Each line ends with a break, so the result is made of whole paragraphs: two lines with prefix
// "a" give "a0\na1\n".
QString lines(int count, const QString& prefix) {
    QString text;
    for (int i = 0; i < count; ++i)
        text += prefix + QString::number(i) + u'\n';
    return text;
}

TEST_F(TypesetterFixture, FoldedBodyOfThousandLinesTakesNoHeight) {
    const QString heading = QStringLiteral("# Heading\n");
    const QString body = lines(1000, QStringLiteral("folded line "));
    load(heading + body + QStringLiteral("After the fold"));
    // The heading is 10 characters with its break, so the body starts at 10 and ends exactly where
    // the visible tail begins.
    const Range bodyRange(heading.size(), body.size());
    const Attributes collapsedLine =
        MarkdownAttributeSets::make(baseFont(), zeroWidthFont(baseFont()), noteStyle())
            .collapsedLine;
    hide(bodyRange, collapsedLine);

    const std::int64_t after = bodyRange.end();
    // Equal tops mean the thousand lines add no height between them; the next check rules out that
    // both were pushed down together.
    EXPECT_DOUBLE_EQ(top(after), top(bodyRange.location));
    EXPECT_DOUBLE_EQ(top(after), fragment(0).bottom());
    EXPECT_EQ(manager->propertyForGlyphAtIndex(bodyRange.location + 3), LayoutManager::NullGlyph);

    // The collapsed-line style alone (without the hidden-line attribute)
    // leaves every folded line a sliver of height.
    (void)storage->removeAttribute(AttributeName::HiddenLine, bodyRange);
    EXPECT_GT(top(after), fragment(0).bottom());
}

TEST_F(TypesetterFixture, HiddenParagraphIsOneFragmentOfOneLine) {
    const QString hidden(2000, u'x');
    load(hidden + QStringLiteral("\nvisible"));
    // The extra 1 takes in the paragraph break, so the paragraph is hidden as a whole and glyph
    // 2001 is the first visible one.
    hide(Range(0, hidden.size() + 1), baseAttributes());

    Range effective;
    const QRectF first = fragment(0, &effective);
    EXPECT_EQ(fragment(hidden.size() - 1), first);
    EXPECT_EQ(fragment(hidden.size()), first);
    // The effective range reaches only as far as one typesetter call goes, yet the paragraph's
    // last glyphs report the same rectangle, so the paragraph still takes up one line.
    EXPECT_EQ(effective.length, HiddenLineTypesetter::MaximumGlyphsPerCall);
    EXPECT_DOUBLE_EQ(first.height(), lineHeight(baseFont()) + 5);
    EXPECT_DOUBLE_EQ(first.width(), Width);
    // Only the padding at both ends is used: the 2,000 hidden glyphs add no width, where visible
    // ones would have wrapped over many lines.
    EXPECT_DOUBLE_EQ(manager->lineFragmentUsedRectForGlyphAtIndex(0).width(),
                     2 * container.lineFragmentPadding());
    EXPECT_DOUBLE_EQ(top(hidden.size() + 1), first.height());
    EXPECT_EQ(manager->propertyForGlyphAtIndex(10), LayoutManager::NullGlyph);
}

TEST_F(TypesetterFixture, HiddenParagraphReservesItsMinimumLineHeight) {
    ParagraphStyle tall = noteStyle();
    tall.minimumLineHeight = 40;
    load(QStringLiteral("![image](a.png)\nnext"));
    // The image markup is 15 characters and its break the 16th, so glyph 16 is the first of
    // "next".
    hide(Range(0, 16), baseAttributes(tall));

    const double natural = lineHeight(baseFont());
    // The minimum replaces the smaller natural height, and the spacing is added on top of it, so
    // the next line starts at 45.
    EXPECT_DOUBLE_EQ(fragment(0).height(), 40 + 5);
    EXPECT_DOUBLE_EQ(top(16), 45);
    // The height added by the minimum goes above the text. With a natural height of 16 and a
    // baseline offset of 12, the baseline would lie at 40 + 12 - 16 = 36.
    const double baseline = 40 + manager->defaultBaselineOffsetForFont(baseFont()) - natural;
    EXPECT_DOUBLE_EQ(manager->locationForGlyphAtIndex(0).y(), baseline);
}

TEST_F(TypesetterFixture, CollapsedParagraphEndingTheTextGetsNoLineSpacing) {
    load(QStringLiteral("visible\nhidden at the end"));
    // "visible" and its break fill 0 to 7, and the 17 characters from 8 run to the end of the text
    // with no break after them.
    hide(Range(8, 17), baseAttributes());
    EXPECT_DOUBLE_EQ(fragment(8).height(), lineHeight(baseFont()));
}

// The standard typesetter's result for the same text, to compare with.
struct StandardLayout {
    std::vector<QRectF> fragments;
    double total = 0;
};

StandardLayout layoutOf(LayoutManager& manager, TextContainer& container, std::int64_t length) {
    StandardLayout result;
    manager.enumerateLineFragmentsForGlyphRange(
        Range(0, length), [&](const QRectF& rect, const QRectF&, TextContainer*, Range, bool&) {
            result.fragments.push_back(rect);
        });
    // Read after the enumeration, which has gone through the fragments of the whole text by then.
    result.total = manager.usedRectForTextContainer(&container).height();
    return result;
}

TEST_F(TypesetterFixture, StylesWithOtherLineRulesAreLaidOutByTheStandardLayout) {
    struct Case {
        const char* name;
        void (*change)(ParagraphStyle&);
    };
    // Each case changes one rule of the note style and leaves the others alone, so a mismatch
    // points to that rule.
    const Case cases[] = {
        {"maximum line height", [](ParagraphStyle& s) { s.maximumLineHeight = 30; }},
        {"line height multiple", [](ParagraphStyle& s) { s.lineHeightMultiple = 2; }},
        {"paragraph spacing", [](ParagraphStyle& s) { s.paragraphSpacing = 8; }},
        {"paragraph spacing before", [](ParagraphStyle& s) { s.paragraphSpacingBefore = 8; }},
    };
    const QString text = QStringLiteral("folded body line\nnext line");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParagraphStyle style = noteStyle();
        c.change(style);
        StandardLayout layouts[2];
        for (const bool standard : {true, false}) {
            load(text, baseAttributes(), standard);
            // The 17 characters are the first paragraph with its break. Only this paragraph gets
            // the changed style; the next line keeps the note style.
            hide(Range(0, 17), baseAttributes(style));
            // Slot 0 holds the standard result and slot 1 the typesetter's. It is copied out here
            // because the next round replaces the manager it came from.
            layouts[standard ? 0 : 1] = layoutOf(*manager, container, text.size());
        }
        EXPECT_EQ(layouts[1].fragments, layouts[0].fragments);
        EXPECT_DOUBLE_EQ(layouts[1].total, layouts[0].total);
    }
}

TEST_F(TypesetterFixture, PartlyHiddenShortParagraphIsLaidOutByTheStandardLayout) {
    const QString text = QString(200, u'a').replace(10, 1, u' ') + QStringLiteral("\nnext");
    StandardLayout layouts[2];
    for (const bool standard : {true, false}) {
        load(text, baseAttributes(), standard);
        // Hides the first half of a 200-character paragraph, so the paragraph as a whole must not
        // collapse.
        hide(Range(0, 100), baseAttributes());
        layouts[standard ? 0 : 1] = layoutOf(*manager, container, text.size());
    }
    // One line for each of the two paragraphs would make 2 fragments, so more than 2 shows that
    // the first one really wrapped.
    EXPECT_GT(layouts[1].fragments.size(), 2u);
    EXPECT_EQ(layouts[1].fragments, layouts[0].fragments);
}

TEST_F(TypesetterFixture, DelegateIsAskedFromParagraphsOfLongParagraphLength) {
    // One character below the limit and exactly at it, so the test pins down that the limit itself
    // counts as long.
    for (const std::int64_t length : {HiddenLineTypesetter::LongParagraphLength - 1,
                                      HiddenLineTypesetter::LongParagraphLength}) {
        SCOPED_TRACE(length);
        delegate.asked.clear();
        load(QString(length, u'w') + QStringLiteral("\nnext"));
        // Asking for a single character is enough to have the whole paragraph offered.
        manager->ensureLayoutForCharacterRange(Range(0, 1));
        const bool offered = length >= HiddenLineTypesetter::LongParagraphLength;
        // The range offered leaves out the paragraph break, and the question comes once.
        EXPECT_EQ(delegate.asked,
                  offered ? std::vector<Range>{Range(0, length)} : std::vector<Range>{});
    }
}

TEST_F(TypesetterFixture, DeferredParagraphIsOnePlaceholderLineUntilLaidOutAgain) {
    const std::int64_t length = 40000;
    load(QString(length, u'w') + QStringLiteral("\nnext"));
    const QRectF placeholder = fragment(0);
    EXPECT_EQ(fragment(length - 1), placeholder);
    EXPECT_DOUBLE_EQ(placeholder.height(), lineHeight(baseFont()) + 5);
    EXPECT_DOUBLE_EQ(manager->locationForGlyphAtIndex(0).y(),
                     manager->defaultBaselineOffsetForFont(baseFont()));
    EXPECT_DOUBLE_EQ(top(length + 1), placeholder.height());

    delegate.defers = false;
    // Changing the delegate's answer does not touch layout already made. Invalidating one
    // character is enough to have the whole paragraph laid out again.
    manager->invalidateLayoutForCharacterRange(Range(0, 1));
    // At 10 points a glyph, 30 would fit on a line and the 40,000 would fill over 1,300 lines, so
    // ten placeholder heights is a low bar.
    EXPECT_GT(top(length + 1), 10 * placeholder.height());
}

TEST_F(TypesetterFixture, WithoutDelegateNothingIsDeferred) {
    load(QString(40000, u'w'));
    // load has already set the delegate, so it is taken away here, before fragment forces layout.
    // The empty list at the end also shows that load itself asks nothing.
    static_cast<HiddenLineTypesetter*>(manager->typesetter())->setDelegate(nullptr);
    manager->invalidateLayoutForCharacterRange(Range(0, 1));
    EXPECT_NE(fragment(0), fragment(39999));
    EXPECT_TRUE(delegate.asked.empty());
}

TEST_F(TypesetterFixture, LongHiddenRunInsideLongParagraphIsOneFragment) {
    // plain 1,000 | hidden 40,000 | plain 1,000 | hidden 100 | plain 1,000, then a line.
    const QString words = QString(QStringLiteral("word ")).repeated(200);
    const QString paragraph = words + QString(40000, u'h') + words + QString(100, u's') + words;
    load(paragraph + QStringLiteral("\nnext"));
    // Takes effect in time because layout is first forced by fragment below. Deferred, the whole
    // paragraph would be one placeholder and the runs could not be told apart.
    delegate.defers = false;
    const Range longRun(1000, 40000);
    // Starts after the first words, the long run and the second words: 1,000 + 40,000 + 1,000.
    const Range shortRun(42000, 100);
    hide(longRun, baseAttributes());
    hide(shortRun, baseAttributes());

    const QRectF collapsed = fragment(longRun.location);
    EXPECT_EQ(fragment(longRun.end() - 1), collapsed);
    EXPECT_DOUBLE_EQ(collapsed.height(), lineHeight(baseFont()) + 5);
    // The text after the long run starts on a new line directly below the collapsed one.
    EXPECT_DOUBLE_EQ(top(longRun.end()), collapsed.bottom());
    EXPECT_LT(fragment(longRun.location - 1).bottom(), collapsed.bottom());

    // The short hidden run shares its lines with its neighbours.
    Range line;
    fragment(shortRun.location - 1, &line);
    EXPECT_FALSE(line.containsLocation(shortRun.location));
    EXPECT_GT(fragment(shortRun.end()).top(), collapsed.bottom());
    // The first glyph after the run has no properties set, so the null mark stops where the hidden
    // range ends.
    EXPECT_TRUE(manager->propertyForGlyphAtIndex(shortRun.end()) ==
                LayoutManager::GlyphProperties{});
    EXPECT_GT(top(paragraph.size() + 1), fragment(paragraph.size() - 1).top());
}

TEST_F(TypesetterFixture, LongParagraphEndingInHiddenRunGetsNoSpacingAtTheTextEnd) {
    const QString words = QString(QStringLiteral("word ")).repeated(200);
    load(words + QString(40000, u'h'));
    delegate.defers = false;
    // The hidden run reaches the end of the text, so its line is the last one and gets no 5
    // points, though visible words come before it in the same paragraph.
    hide(Range(1000, 40000), baseAttributes());
    EXPECT_DOUBLE_EQ(fragment(1000).height(), lineHeight(baseFont()));
}

} // namespace
} // namespace quillmar
