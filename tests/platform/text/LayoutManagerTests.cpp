#include "TextTestFont.h"
#include "platform/text/LayoutManager.h"
#include "platform/text/PlainTextStorage.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextFonts.h"
#include "platform/text/Typesetter.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace quillmar;

namespace {

constexpr double Width = 400;

using test::testFont;

Attributes base() {
    return Attributes{{AttributeName::Font, testFont()}};
}

Attributes styled(const ParagraphStyle& style) {
    return base().with(AttributeName::ParagraphStyle, QVariant::fromValue(style));
}

// A storage laid out in one container of the test width.
struct Laid {
    std::shared_ptr<PlainTextStorage> storage;
    LayoutManager manager;
    TextContainer container{QSizeF(Width, TextContainer::UnlimitedHeight)};

    explicit Laid(const QString& text, const Attributes& attributes = base(),
                  bool nonContiguous = true)
        : storage(std::make_shared<PlainTextStorage>(text, attributes)) {
        manager.setDefaultFont(testFont());
        manager.addTextContainer(&container);
        manager.setTextStorage(storage);
        manager.setAllowsNonContiguousLayout(nonContiguous);
    }
    QRectF caret(std::int64_t index) {
        return manager.boundingRectForGlyphRange(Range(index, 0), &container);
    }
    QRectF box(Range range) { return manager.boundingRectForGlyphRange(range, &container); }
    double lineHeight() { return manager.defaultLineHeightForFont(testFont()); }
};

} // namespace

TEST(LayoutManager, HiddenMarkupTakesNoAdvance) {
    Laid marked("**bold**");
    const Attributes hidden = base().with(AttributeName::Font, zeroWidthFont(testFont()));
    (void)marked.storage->setAttributes(hidden, Range(0, 2));
    (void)marked.storage->setAttributes(hidden, Range(6, 2));
    Laid plain("bold");
    EXPECT_DOUBLE_EQ(marked.box(Range(0, 8)).width(), plain.box(Range(0, 4)).width());
    EXPECT_DOUBLE_EQ(marked.caret(2).x(), marked.caret(0).x());
    EXPECT_DOUBLE_EQ(marked.caret(8).x(), marked.caret(6).x());
    EXPECT_DOUBLE_EQ(marked.caret(6).x() - marked.caret(2).x(),
                     plain.caret(4).x() - plain.caret(0).x());
    EXPECT_TRUE(marked.manager.propertyForGlyphAtIndex(0) & LayoutManager::NullGlyph);
    EXPECT_FALSE(marked.manager.propertyForGlyphAtIndex(2) & LayoutManager::NullGlyph);
    EXPECT_DOUBLE_EQ(marked.caret(0).height(), plain.caret(0).height());
}

TEST(LayoutManager, CollapsedLinesTakeNoHeight) {
    QString body;
    for (int i = 0; i < 1000; ++i)
        body += QStringLiteral("hidden line %1\n").arg(i);
    const QString head = QStringLiteral("Title\n");
    ParagraphStyle collapsed; // the folded-body style: tiny limits, no spacing
    collapsed.minimumLineHeight = 0.1;
    collapsed.maximumLineHeight = 0.1;
    for (const Attributes& bodyAttributes : {base(), styled(collapsed)}) {
        Laid folded(head + body + "Tail");
        (void)folded.storage->setAttributes(bodyAttributes.with(AttributeName::HiddenLine, true),
                                            Range(head.size(), body.size()));
        Laid plain(head + "Tail");
        folded.manager.ensureLayoutForTextContainer(&folded.container);
        plain.manager.ensureLayoutForTextContainer(&plain.container);
        const std::int64_t tail = head.size() + body.size();
        EXPECT_DOUBLE_EQ(folded.manager.lineFragmentRectForGlyphAtIndex(tail).y(),
                         plain.manager.lineFragmentRectForGlyphAtIndex(head.size()).y());
        EXPECT_DOUBLE_EQ(folded.manager.usedRectForTextContainer(&folded.container).height(),
                         plain.manager.usedRectForTextContainer(&plain.container).height());
        EXPECT_TRUE(folded.manager.propertyForGlyphAtIndex(head.size() + 3) &
                    LayoutManager::NullGlyph);
    }
    // A hidden line keeps a real minimum height (the line of an inline image).
    ParagraphStyle image;
    image.minimumLineHeight = 30;
    Laid media("![](a.png)\nnext", styled(image).with(AttributeName::HiddenLine, true));
    (void)media.storage->setAttributes(base(), Range(11, 4));
    media.manager.ensureLayoutForTextContainer(&media.container);
    EXPECT_DOUBLE_EQ(media.manager.lineFragmentRectForGlyphAtIndex(11).y(), 30);
}

TEST(LayoutManager, ClustersHaveOneGlyphPerUnitAndValidCarets) {
    // a, a surrogate pair, e + combining acute, a ZWJ family, CR LF, y
    const QString text =
        QString::fromUtf16(u"a\U0001F600e\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467x\r\ny");
    Laid laid(text);
    ASSERT_EQ(laid.manager.numberOfGlyphs(), text.size());
    const std::vector<std::int64_t> clusterStarts = {0, 1, 3, 5, 13, 14, 16};
    const std::int64_t lf = 15;
    double previousX = -1;
    for (std::int64_t i = 0; i <= text.size(); ++i) {
        const QRectF caret = laid.caret(i);
        EXPECT_GT(caret.height(), 1) << i;
        const bool start =
            std::find(clusterStarts.begin(), clusterStarts.end(), i) != clusterStarts.end();
        if (i < text.size()) {
            const auto properties = laid.manager.propertyForGlyphAtIndex(i);
            EXPECT_EQ(bool(properties & LayoutManager::NullGlyph), !start && i != lf) << i;
            EXPECT_EQ(bool(properties & LayoutManager::ControlCharacter), i == 14 || i == lf) << i;
            if (!start && i != lf) {
                const auto owner =
                    *std::prev(std::upper_bound(clusterStarts.begin(), clusterStarts.end(), i));
                EXPECT_DOUBLE_EQ(caret.x(), laid.caret(owner).x()) << i;
            }
        }
        if (i <= 14) {
            EXPECT_GE(caret.x(), previousX) << i;
            previousX = caret.x();
        }
    }
    // The family emoji is wider than nothing, and y follows the line break.
    EXPECT_GT(laid.caret(13).x(), laid.caret(5).x());
    EXPECT_GT(laid.caret(16).y(), laid.caret(0).y());
    EXPECT_EQ(laid.caret(16).x(), laid.caret(0).x());
    EXPECT_EQ(laid.manager.glyphRangeForCharacterRange(Range(2, 5)), Range(2, 5));
}

TEST(LayoutManager, ExtraLineFragmentFollowsAFinalSeparator) {
    Laid ended("a\n");
    const QRectF line = ended.manager.lineFragmentRectForGlyphAtIndex(0);
    const QRectF extra = ended.manager.extraLineFragmentRect();
    EXPECT_DOUBLE_EQ(extra.y(), line.bottom());
    EXPECT_GT(extra.height(), 1);
    EXPECT_DOUBLE_EQ(ended.caret(2).y(), line.bottom());
    EXPECT_GT(ended.caret(2).height(), 1);
    EXPECT_DOUBLE_EQ(ended.manager.usedRectForTextContainer(&ended.container).height(),
                     line.height() + extra.height());

    Laid open("a");
    EXPECT_TRUE(open.manager.extraLineFragmentRect().isNull());
    EXPECT_GT(open.caret(1).x(), open.caret(0).x());
    EXPECT_DOUBLE_EQ(open.caret(1).y(), open.caret(0).y());

    Laid empty("");
    EXPECT_GT(empty.caret(0).height(), 1);
    EXPECT_DOUBLE_EQ(empty.caret(0).x(), empty.container.lineFragmentPadding());
}

TEST(LayoutManager, LaysOutOnlyWhatAQueryNeeds) {
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("paragraph number %1 with a few words\n").arg(i);
    Laid lazy(text);
    const QRectF last = lazy.caret(text.size() - 5);
    EXPECT_GT(last.y(), 0);
    EXPECT_LE(lazy.manager.paragraphLayoutCount(), 2);
    EXPECT_EQ(lazy.manager.firstUnlaidCharacterIndex(), 0);
    // The paragraph at a y is found through the estimates and laid out alone.
    const Range visible =
        lazy.manager.glyphRangeForBoundingRect(QRectF(0, 20000, Width, 100), &lazy.container);
    EXPECT_FALSE(visible.isEmpty());
    EXPECT_LE(lazy.manager.paragraphLayoutCount(), 12);
    lazy.manager.ensureLayoutForCharacterRange(Range(0, 100));
    EXPECT_GT(lazy.manager.firstUnlaidCharacterIndex(), 100);

    Laid contiguous(text, base(), false);
    (void)contiguous.caret(text.size() / 2);
    EXPECT_GE(contiguous.manager.paragraphLayoutCount(), 2500);
    EXPECT_GE(contiguous.manager.firstUnlaidCharacterIndex(), text.size() / 2);
}

TEST(LayoutManager, AppliesParagraphStyleRules) {
    Laid reference("x\ny");
    const double natural = reference.manager.lineFragmentRectForGlyphAtIndex(0).height();
    ASSERT_GT(natural, 5);
    struct Case {
        const char* name;
        std::function<void(ParagraphStyle&)> set;
        double expected;
    };
    const std::vector<Case> cases = {
        {"line spacing", [](ParagraphStyle& s) { s.lineSpacing = 5; }, natural + 5},
        {"minimum", [](ParagraphStyle& s) { s.minimumLineHeight = 40; }, 40},
        {"maximum", [](ParagraphStyle& s) { s.maximumLineHeight = 5; }, 5},
        {"multiple", [](ParagraphStyle& s) { s.lineHeightMultiple = 2; }, 2 * natural},
        {"spacing before and after",
         [](ParagraphStyle& s) {
             s.paragraphSpacingBefore = 7;
             s.paragraphSpacing = 3;
         },
         natural + 10},
    };
    for (const Case& c : cases) {
        ParagraphStyle style;
        c.set(style);
        Laid laid("x\ny", styled(style));
        EXPECT_NEAR(laid.manager.lineFragmentRectForGlyphAtIndex(0).height(), c.expected, 0.001)
            << c.name;
        EXPECT_NEAR(laid.manager.lineFragmentRectForGlyphAtIndex(2).y(), c.expected, 0.001)
            << c.name;
    }
    ParagraphStyle centered;
    centered.alignment = ParagraphStyle::Alignment::Center;
    Laid middle("x", styled(centered));
    EXPECT_NEAR((middle.caret(0).x() + middle.caret(1).x()) / 2, Width / 2, 1);

    // Line spacing is not added after the last line of a text without a final separator.
    ParagraphStyle spaced;
    spaced.lineSpacing = 5;
    Laid last("x\ny", styled(spaced));
    EXPECT_NEAR(last.manager.lineFragmentRectForGlyphAtIndex(2).height(), natural, 0.001);

    ParagraphStyle indented;
    indented.firstLineHeadIndent = 20;
    indented.headIndent = 40;
    indented.tailIndent = -100;
    const QString words = QString("word ").repeated(60);
    Laid wrapped(words, styled(indented));
    const double padding = wrapped.container.lineFragmentPadding();
    EXPECT_DOUBLE_EQ(wrapped.caret(0).x(), padding + 20);
    Range firstLine;
    wrapped.manager.lineFragmentRectForGlyphAtIndex(0, &firstLine);
    EXPECT_DOUBLE_EQ(wrapped.caret(firstLine.end()).x(), padding + 40);
    wrapped.manager.enumerateLineFragmentsForGlyphRange(
        Range(0, words.size()),
        [&](const QRectF&, const QRectF& used, TextContainer*, Range, bool&) {
            EXPECT_LE(used.right(), Width - padding - 100 + 0.5);
        });
}

TEST(LayoutManager, EnclosingRectsReachTheEdgeWhereASelectionContinues) {
    Laid laid(QString("word ").repeated(60) + "\nend");
    std::vector<QRectF> rects;
    std::vector<Range> lines;
    laid.manager.enumerateLineFragmentsForGlyphRange(
        Range(0, 300), [&](const QRectF&, const QRectF&, TextContainer*, Range glyphs, bool&) {
            lines.push_back(glyphs);
        });
    ASSERT_GE(lines.size(), 2u);
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].location, lines[i - 1].end());
    const Range selection(3, lines[0].end() + 4 - 3);
    laid.manager.enumerateEnclosingRectsForGlyphRange(
        selection, selection, &laid.container,
        [&](const QRectF& rect, bool&) { rects.push_back(rect); });
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_DOUBLE_EQ(rects[0].left(), laid.caret(3).x());
    EXPECT_DOUBLE_EQ(rects[0].right(), Width);
    EXPECT_DOUBLE_EQ(rects[1].left(), 0);
    EXPECT_DOUBLE_EQ(rects[1].right(), laid.caret(lines[0].end() + 4).x());
}

TEST(LayoutManager, FindsTheGlyphAndFractionAtAPoint) {
    Laid laid("hello\nworld");
    const QRectF e = laid.box(Range(1, 1));
    double fraction = -1;
    EXPECT_EQ(laid.manager.glyphIndexForPoint(QPointF(e.center().x(), e.center().y()),
                                              &laid.container, &fraction),
              1);
    EXPECT_NEAR(fraction, 0.5, 0.05);
    // Past the end of a line with a separator: the separator, at its start.
    EXPECT_EQ(laid.manager.glyphIndexForPoint(QPointF(Width - 1, e.center().y()), &laid.container,
                                              &fraction),
              5);
    EXPECT_EQ(fraction, 0);
    // Past the end of the last line: its last glyph, all the way through.
    EXPECT_EQ(laid.manager.glyphIndexForPoint(QPointF(Width - 1, 1000), &laid.container, &fraction),
              10);
    EXPECT_EQ(fraction, 1);
    EXPECT_EQ(laid.manager.glyphIndexForPoint(QPointF(-5, -5), &laid.container, &fraction), 0);
    const QPointF location = laid.manager.locationForGlyphAtIndex(7);
    EXPECT_DOUBLE_EQ(location.x() + laid.manager.lineFragmentRectForGlyphAtIndex(7).x(),
                     laid.caret(7).x());
    EXPECT_GT(location.y(), 0);
}

TEST(LayoutManager, APointOnTheBoundaryOfTwoGlyphsLiesInTheLaterOne) {
    Laid laid("abc\nxyz");
    for (const std::int64_t glyph : {1, 2, 5, 6}) {
        const QRectF caret = laid.caret(glyph);
        double fraction = -1;
        EXPECT_EQ(laid.manager.glyphIndexForPoint(QPointF(caret.x(), caret.center().y()),
                                                  &laid.container, &fraction),
                  glyph);
        EXPECT_EQ(fraction, 0) << glyph;
    }
    // The right edge of a line's last glyph stays with that glyph.
    const QRectF z = laid.box(Range(6, 1));
    double fraction = -1;
    EXPECT_EQ(laid.manager.glyphIndexForPoint(QPointF(z.right(), z.center().y()), &laid.container,
                                              &fraction),
              6);
    EXPECT_EQ(fraction, 1);
}

TEST(LayoutManager, AttachmentsReserveTheirSize) {
    auto attachment = std::make_shared<TextAttachment>(QSizeF(40, 30));
    Laid laid(QStringLiteral("a\uFFFCb"));
    (void)laid.storage->addAttribute(AttributeName::Attachment, QVariant::fromValue(attachment),
                                     Range(1, 1));
    EXPECT_NEAR(laid.caret(2).x() - laid.caret(1).x(), 40, 0.5);
    EXPECT_GE(laid.manager.lineFragmentRectForGlyphAtIndex(0).height(), 30);
}

TEST(LayoutManager, EditsInvalidateEveryManagerOfTheStorage) {
    Laid laid("first paragraph\nsecond");
    std::vector<Range> invalidated;
    LayoutManager other;
    TextContainer otherContainer(QSizeF(200, TextContainer::UnlimitedHeight));
    other.addTextContainer(&otherContainer);
    other.setTextStorage(laid.storage);
    QObject::connect(&other, &LayoutManager::layoutInvalidated,
                     [&](Range r) { invalidated.push_back(r); });
    const double secondY = laid.caret(16).y();
    (void)other.boundingRectForGlyphRange(Range(16, 0), &otherContainer);

    (void)laid.storage->replaceCharacters(Range(5, 1), "\n");
    EXPECT_FALSE(invalidated.empty());
    EXPECT_GT(laid.caret(16).y(), secondY);
    EXPECT_DOUBLE_EQ(laid.caret(6).x(), laid.caret(0).x());
    EXPECT_GT(other.boundingRectForGlyphRange(Range(16, 0), &otherContainer).y(), secondY);

    // Joining the CR of one paragraph with a new LF keeps CR LF one separator.
    Laid crlf("ab\rcd");
    (void)crlf.caret(4);
    (void)crlf.storage->replaceCharacters(Range(3, 0), "\n");
    EXPECT_TRUE(crlf.manager.propertyForGlyphAtIndex(3) & LayoutManager::ControlCharacter);
    EXPECT_DOUBLE_EQ(crlf.caret(4).y(), crlf.manager.lineFragmentRectForGlyphAtIndex(0).bottom());

    auto replacement = std::make_shared<PlainTextStorage>(QStringLiteral("new"), base());
    laid.manager.replaceTextStorage(replacement);
    EXPECT_EQ(laid.manager.textStorage(), replacement.get());
    EXPECT_EQ(other.textStorage(), replacement.get());
    EXPECT_EQ(other.numberOfGlyphs(), 3);
}

namespace {

// Lays each paragraph out in two parts through the standard layout.
class SplittingTypesetter : public Typesetter {
public:
    std::int64_t layoutParagraphAtPoint(QPointF& origin) override {
        const Range paragraph = paragraphGlyphRange();
        const Range separator = paragraphSeparatorGlyphRange();
        if (paragraph.length < 4)
            return Typesetter::layoutParagraphAtPoint(origin);
        const std::int64_t middle = paragraph.location + paragraph.length / 2;
        setParagraphGlyphRange(Range::fromBounds(paragraph.location, middle), Range(middle, 0));
        std::int64_t next = Typesetter::layoutParagraphAtPoint(origin);
        setParagraphGlyphRange(Range::fromBounds(next, paragraph.end()), separator);
        next = Typesetter::layoutParagraphAtPoint(origin);
        setParagraphGlyphRange(paragraph, separator);
        return next;
    }
};

} // namespace

TEST(LayoutManager, TypesetterSubclassesLayOutPartsOfAParagraph) {
    Laid laid("abcdefgh\nij");
    laid.manager.setTypesetter(std::make_unique<SplittingTypesetter>());
    std::vector<Range> fragments;
    laid.manager.enumerateLineFragmentsForGlyphRange(
        Range(0, 11), [&](const QRectF&, const QRectF&, TextContainer*, Range g, bool&) {
            fragments.push_back(g);
        });
    EXPECT_EQ(fragments, (std::vector<Range>{Range(0, 4), Range(4, 5), Range(9, 2)}));
    EXPECT_GT(laid.caret(4).y(), laid.caret(3).y());
    EXPECT_DOUBLE_EQ(laid.caret(9).y(), laid.manager.lineFragmentRectForGlyphAtIndex(4).bottom());
}

TEST(LayoutManager, DrawsBackgroundsSelectionAndGlyphs) {
    Laid laid("plain marked selected");
    (void)laid.storage->addAttribute(AttributeName::BackgroundColor, QColor(Qt::red), Range(6, 6));
    (void)laid.storage->addAttribute(AttributeName::ForegroundColor, QColor(Qt::black),
                                     Range(0, 21));
    laid.manager.setSelectionHighlight({Range(13, 8)}, QColor(Qt::blue));
    QImage image(int(Width), 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        const Range glyphs =
            laid.manager.glyphRangeForBoundingRect(QRectF(0, 0, Width, 40), &laid.container);
        EXPECT_EQ(glyphs, Range(0, 21));
        laid.manager.drawBackgroundForGlyphRange(&painter, glyphs, QPointF(0, 0));
        laid.manager.drawGlyphsForGlyphRange(&painter, glyphs, QPointF(0, 0));
    }
    int red = 0, blue = 0, dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c == QColor(Qt::red);
            blue += c == QColor(Qt::blue);
            dark += c.lightness() < 60;
        }
    }
    EXPECT_GT(red, 50);
    EXPECT_GT(blue, 50);
    EXPECT_GT(dark, 50);
}

TEST(LayoutManager, EvictedParagraphLayoutsAreRebuiltAlike) {
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("line %1 of a long note\n").arg(i);
    Laid laid(text);
    const QRectF before = laid.box(Range(7, 5));
    laid.manager.ensureLayoutForTextContainer(&laid.container);
    const std::int64_t count = laid.manager.paragraphLayoutCount();
    EXPECT_EQ(laid.box(Range(7, 5)), before);
    EXPECT_EQ(laid.manager.paragraphLayoutCount(), count + 1);
    EXPECT_EQ(laid.manager.firstUnlaidCharacterIndex(), text.size());
}

TEST(LayoutManager, BackgroundLayoutFinishesTheText) {
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("paragraph %1\n").arg(i);
    Laid laid(text);
    laid.manager.setBackgroundLayoutEnabled(true);
    EXPECT_TRUE(
        test::waitUntil([&] { return laid.manager.firstUnlaidCharacterIndex() == text.size(); }));
}

namespace {

// The top row with a dark pixel and the count of pixels of a colour, after drawing.
struct Drawn {
    int firstDarkRow = -1;
    int matching = 0;
};

Drawn draw(Laid& laid, const QColor& counted) {
    QImage image(int(Width), 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        laid.manager.drawGlyphsForGlyphRange(&painter, Range(0, laid.manager.numberOfGlyphs()),
                                             QPointF(0, 20));
    }
    Drawn drawn;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (drawn.firstDarkRow < 0 && c.lightness() < 60)
                drawn.firstDarkRow = y;
            drawn.matching += c == counted;
        }
    }
    return drawn;
}

} // namespace

TEST(LayoutManager, DrawsBaselineOffsetsAndColouredStrikethroughs) {
    Laid plain("HH");
    Laid raised("HH");
    (void)raised.storage->addAttribute(AttributeName::BaselineOffset, 6.0, Range(0, 2));
    EXPECT_EQ(draw(raised, Qt::red).firstDarkRow, draw(plain, Qt::red).firstDarkRow - 6);

    Laid struck("struck");
    (void)struck.storage->addAttributes(
        Attributes{{AttributeName::StrikethroughStyle, 1},
                   {AttributeName::StrikethroughColor, QColor(Qt::red)}},
        Range(0, 6));
    EXPECT_GT(draw(struck, Qt::red).matching, 10);
}

// Random edits with all kinds of line ends: the paragraphs the manager keeps
// up to date must match those of a manager that lays the final text out afresh.
TEST(LayoutManager, IncrementalParagraphsMatchAFreshLayoutAfterRandomEdits) {
    QRandomGenerator random(99);
    const QStringList pieces = {"a", "bc", "\n", "\r", "\r\n", "word ", "\u2029", "x\ny"};
    Laid laid("start\nof\r\nthe text");
    for (int step = 0; step < 400; ++step) {
        const std::int64_t length = laid.storage->length();
        const std::int64_t location = random.bounded(int(length) + 1);
        const std::int64_t span =
            random.bounded(int(std::min<std::int64_t>(length - location, 6)) + 1);
        QString inserted;
        for (int i = random.bounded(3); i > 0; --i)
            inserted += pieces[random.bounded(int(pieces.size()))];
        if (random.bounded(5) == 0)
            laid.storage->beginEditing();
        (void)laid.storage->replaceCharacters(Range(location, span), inserted);
        if (laid.storage->editingDepth() > 0 && random.bounded(2) == 0)
            laid.storage->endEditing();
        if (laid.storage->editingDepth() > 0 || step % 10 != 0)
            continue;
        const auto fragments = [](Laid& text) {
            std::vector<Range> result;
            text.manager.enumerateLineFragmentsForGlyphRange(
                Range(0, text.manager.numberOfGlyphs()),
                [&](const QRectF& rect, const QRectF&, TextContainer*, Range glyphs, bool&) {
                    result.push_back(glyphs);
                    EXPECT_GE(rect.height(), 0);
                });
            return result;
        };
        Laid fresh(laid.storage->string());
        ASSERT_EQ(fragments(laid), fragments(fresh)) << "step " << step;
        ASSERT_EQ(laid.caret(laid.storage->length()), fresh.caret(fresh.storage->length()))
            << "step " << step;
    }
    while (laid.storage->editingDepth() > 0)
        laid.storage->endEditing();
}

// Paragraphs scanned ahead of an insertion stand in for the edit's own scan
// of all but the inserted text's first and last paragraph, which join the
// text around it (a CR before it or after it may pair with a LF of the other
// side). The layout is the one the text gets from scratch, also where the
// scan cannot be taken (scanned for another place, with another estimate, or
// no paragraph end inside), and then the edit scans as usual.
TEST(LayoutManager, ParagraphsScannedAheadLayOutLikeAFreshScan) {
    const QString lines = QStringLiteral("line\n").repeated(400);
    struct Case {
        const char* name;
        QString text;
        Range replaced;
        QString inserted;
        bool taken = true;
        std::int64_t misplacedBy = 0;
        double otherLineHeight = 0;
    };
    const std::vector<Case> cases = {
        {"between lines", "head\ntail\n", Range(5, 0), lines},
        {"over lines", "one\ntwo\nthree\n", Range(2, 7), "X\n" + lines + "Z"},
        {"at the start", "after", Range(0, 0), lines},
        {"at the end", "before\n", Range(7, 0), lines + "last"},
        {"over everything", "one\ntwo", Range(0, 7), lines},
        {"its LF after a CR", "a\r", Range(2, 0), "\n" + lines},
        {"its CR before a LF", "a\n\nb", Range(2, 0), lines + "x\r"},
        {"CR LF inside", "a\nb", Range(2, 0), QStringLiteral("p\r\nq\r\n").repeated(200)},
        {"no paragraph end inside", "a\nb", Range(2, 0), QString(3000, u'w'), false},
        {"for another place", "head\ntail\n", Range(5, 0), lines, false, 1},
        {"with another estimate", "head\ntail\n", Range(5, 0), lines, false, 0, 99},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Laid laid(test.text);
        laid.manager.ensureLayoutForCharacterRange(Range(0, laid.storage->length()));
        HeightEstimate estimate = laid.manager.heightEstimate();
        if (test.otherLineHeight > 0)
            estimate.lineHeight = test.otherLineHeight;
        laid.manager.expectInsertion(
            Range(test.replaced.location + test.misplacedBy, test.inserted.size()),
            ScannedParagraphs(test.inserted, estimate));
        const std::int64_t scannedBefore = laid.manager.scannedLength();
        ASSERT_TRUE(laid.storage->replaceCharacters(test.replaced, test.inserted));
        const std::int64_t scanned = laid.manager.scannedLength() - scannedBefore;
        if (test.taken)
            EXPECT_LT(scanned, 30);
        else
            EXPECT_GE(scanned, test.inserted.size());

        Laid fresh(laid.storage->string());
        const auto fragments = [](Laid& text) {
            std::vector<Range> result;
            text.manager.enumerateLineFragmentsForGlyphRange(
                Range(0, text.manager.numberOfGlyphs()),
                [&](const QRectF&, const QRectF&, TextContainer*, Range glyphs, bool&) {
                    result.push_back(glyphs);
                });
            return result;
        };
        EXPECT_EQ(fragments(laid), fragments(fresh));
        EXPECT_EQ(laid.caret(laid.storage->length()), fresh.caret(fresh.storage->length()));
    }
}

TEST(LayoutManager, CaretsAndSelectionsFollowRightToLeftText) {
    // Hebrew, right to left: the paragraph starts at the right edge.
    Laid hebrew(QString::fromUtf16(u"\u05D0\u05D1\u05D2 \u05D3\u05D4\n\u05D5\u05D6"));
    for (std::int64_t i = 0; i < 6; ++i)
        EXPECT_GT(hebrew.caret(i).x(), hebrew.caret(i + 1).x()) << "caret " << i;
    EXPECT_GT(hebrew.caret(0).x(), Width / 2);
    const QRectF middle = hebrew.box(Range(1, 2));
    EXPECT_DOUBLE_EQ(middle.left(), hebrew.caret(3).x());
    EXPECT_DOUBLE_EQ(middle.right(), hebrew.caret(1).x());

    // A selection over the line end reaches the left edge, where the line
    // ends, and the next line's part reaches the right edge, where it starts.
    std::vector<QRectF> rects;
    const Range selection(1, 7);
    hebrew.manager.enumerateEnclosingRectsForGlyphRange(
        selection, selection, &hebrew.container,
        [&](const QRectF& rect, bool&) { rects.push_back(rect); });
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_DOUBLE_EQ(rects[0].left(), 0);
    EXPECT_DOUBLE_EQ(rects[0].right(), hebrew.caret(1).x());
    EXPECT_DOUBLE_EQ(rects[1].left(), hebrew.caret(8).x());
    EXPECT_DOUBLE_EQ(rects[1].right(), Width);

    // Through a glyph from its leading (right) edge; left of the text is past the line's end.
    const QRectF bet = hebrew.box(Range(1, 1));
    double fraction = -1;
    const double y = bet.center().y();
    EXPECT_EQ(hebrew.manager.glyphIndexForPoint(QPointF(bet.left() + 0.2 * bet.width(), y),
                                                &hebrew.container, &fraction),
              1);
    EXPECT_NEAR(fraction, 0.8, 0.05);
    EXPECT_EQ(hebrew.manager.glyphIndexForPoint(QPointF(2, y), &hebrew.container, &fraction), 6)
        << "the line's separator";

    // Mixed: a Hebrew word inside English shows its letters right to left, so
    // a selection from "b" into that word covers two stretches of the line.
    Laid mixed(QString::fromUtf16(u"ab \u05D0\u05D1\u05D2 cd"));
    for (std::int64_t i = 0; i < 9; ++i)
        EXPECT_GT(mixed.box(Range(i, 1)).width(), 0) << "glyph " << i;
    const QRectF alef = mixed.box(Range(3, 1));
    const QRectF bet2 = mixed.box(Range(4, 1));
    const QRectF gimel = mixed.box(Range(5, 1));
    EXPECT_GT(alef.left(), bet2.left());
    EXPECT_GT(bet2.left(), gimel.left());
    rects.clear();
    mixed.manager.enumerateEnclosingRectsForGlyphRange(
        Range(1, 3), Range(1, 3), &mixed.container,
        [&](const QRectF& rect, bool&) { rects.push_back(rect); });
    ASSERT_EQ(rects.size(), 2u);
    const auto covered = [&](const QRectF& glyph) {
        return std::any_of(rects.begin(), rects.end(),
                           [&](const QRectF& rect) { return rect.contains(glyph.center()); });
    };
    EXPECT_TRUE(covered(mixed.box(Range(1, 1))));
    EXPECT_TRUE(covered(alef));
    EXPECT_FALSE(covered(bet2));
    EXPECT_FALSE(covered(gimel));
    EXPECT_EQ(mixed.manager.glyphIndexForPoint(alef.center(), &mixed.container, &fraction), 3);
    EXPECT_NEAR(fraction, 0.5, 0.05);
}
