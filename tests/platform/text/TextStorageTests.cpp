/*
 * Checks how a text storage batches and reports edits, answers attribute queries and repairs
 * attributes after an edit. Tests of reporting go through a recorder that keeps what each
 * didProcessEditing signal carried; the others query a storage directly. A Range is written as
 * location and length, so Range(5, 4) covers 5 up to but not including 9, while Range::fromBounds
 * takes the two ends.
 */
#include "platform/text/PlainTextStorage.h"

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

const QString Tag = QStringLiteral("tag");

struct Edit {
    TextStorage::EditMask mask;
    Range range;
    std::int64_t delta;
};

// The connected lambda holds this, so a Recorded has to stay where it was constructed. The
// constructor's text is in place before the connection is made and is not recorded.
struct Recorded {
    PlainTextStorage storage;
    std::vector<Edit> edits;
    Recorded(const QString& text = {}, const Attributes& attributes = {})
        : storage(text, attributes) {
        QObject::connect(&storage, &TextStorage::didProcessEditing,
                         [this](TextStorage::EditMask mask, Range range, std::int64_t delta) {
                             // Observers read the batch from the storage as well.
                             EXPECT_EQ(storage.editedMask(), mask);
                             EXPECT_EQ(storage.editedRange(), range);
                             edits.push_back({mask, range, delta});
                         });
    }
};

} // namespace

// Thirty characters become 31 with the insertion at 10 and 30 again with the deletion at 21, which
// leaves an empty range there. The union of 10..11, 21..21 and the attribute change on 2..4 is
// 2..21, and the deltas +1 and -1 sum to 0.
TEST(TextStorage, BatchReportsTheUnionOfItsEditsInFinalCoordinates) {
    Recorded text(QString(30, 'x'));
    text.storage.beginEditing();
    (void)text.storage.replaceCharacters(Range(10, 0), "a");       // 10..11, +1
    (void)text.storage.replaceCharacters(Range(21, 1), QString()); // old 20, -1
    text.storage.beginEditing();
    (void)text.storage.addAttribute(Tag, 1, Range(2, 2));
    text.storage.endEditing();
    // Batches nest: the inner endEditing closes only its own level, so nothing may be reported
    // before the outer one.
    EXPECT_TRUE(text.edits.empty());
    text.storage.endEditing();
    ASSERT_EQ(text.edits.size(), 1u);
    EXPECT_EQ(text.edits[0].mask, TextStorage::EditedCharacters | TextStorage::EditedAttributes);
    EXPECT_EQ(text.edits[0].range, Range::fromBounds(2, 21));
    EXPECT_EQ(text.edits[0].delta, 0);
    // Outside a batch each edit is processed at once.
    (void)text.storage.replaceCharacters(Range(0, 0), "zz");
    ASSERT_EQ(text.edits.size(), 2u);
    EXPECT_EQ(text.edits[1].range, Range(0, 2));
    EXPECT_EQ(text.edits[1].delta, 2);
}

// Index 3 of a text of length 3 has no character and so no attributes. Range(2, 2) and Range(1, 3)
// both end at 4, one past the text.
TEST(TextStorage, RefusesOutOfRangeRequestsWithoutChanging) {
    Recorded text("abc");
    EXPECT_EQ(text.storage.attributesAtIndex(3).error().description,
              "TextStorage: index 3 beyond length 3");
    EXPECT_EQ(text.storage.replaceCharacters(Range(2, 2), "x").error().description,
              "TextStorage: range {2, 2} beyond length 3");
    EXPECT_FALSE(text.storage.addAttribute(Tag, 1, Range(0, 4)));
    EXPECT_FALSE(text.storage.enumerateAttribute(Tag, Range(1, 3), {}, [](auto&&...) {}));
    EXPECT_EQ(text.storage.string(), "abc");
    EXPECT_TRUE(text.edits.empty());
}

// The second attribute cuts the text into runs 0..5, 5..10 and 10..20. A plain query answers with
// one run; the query with a limit joins runs of equal value and clips the result, here to 3..13.
TEST(TextStorage, LongestEffectiveRangeMergesEqualValuesWithinTheLimit) {
    PlainTextStorage storage(QString(20, 'x'), Attributes{{Tag, 1}});
    (void)storage.addAttribute(QStringLiteral("other"), 5,
                               Range(5, 5)); // splits runs, tag unchanged
    Range run;
    (void)storage.attribute(Tag, 7, &run);
    EXPECT_EQ(run, Range(5, 5));
    Range longest;
    EXPECT_EQ(storage.attribute(Tag, 7, &longest, Range(0, 20))->toInt(), 1);
    EXPECT_EQ(longest, Range(0, 20));
    (void)storage.attribute(Tag, 7, &longest, Range(3, 10));
    EXPECT_EQ(longest, Range(3, 10));
}

TEST(TextStorage, EnumeratesStretchesForwardAndBackward) {
    PlainTextStorage storage(QString(10, 'x'), {});
    (void)storage.addAttribute(Tag, 1, Range(2, 3));
    (void)storage.addAttribute(QStringLiteral("other"), 1, Range(3, 5));
    std::vector<std::pair<int, Range>> forward;
    (void)storage.enumerateAttribute(Tag, Range(0, 10), {}, [&](const QVariant& v, Range r, bool&) {
        // Stretches without the attribute are reported too, with an invalid QVariant, recorded
        // here as -1.
        forward.emplace_back(v.isValid() ? v.toInt() : -1, r);
    });
    EXPECT_EQ(forward, (std::vector<std::pair<int, Range>>{
                           {-1, Range(0, 2)}, {1, Range(2, 3)}, {-1, Range(5, 5)}}));
    std::vector<Range> backward;
    (void)storage.enumerateAttribute(Tag, Range(1, 8), TextStorage::EnumerationOption::Reverse,
                                     [&](const QVariant&, Range r, bool& stop) {
                                         backward.push_back(r);
                                         stop = backward.size() == 2;
                                     });
    // Within 1..9 the stretches from the back are 5..9, 2..5 and 1..2; stop, set on the second,
    // keeps the third from being visited.
    EXPECT_EQ(backward, (std::vector<Range>{Range(5, 4), Range(2, 3)}));
}

TEST(TextStorage, FixingGivesEachParagraphTheStyleOfItsStart) {
    ParagraphStyle wide;
    wide.headIndent = 20;
    PlainTextStorage storage("one\r\ntwo\nthree", {});
    (void)storage.addAttribute(AttributeName::ParagraphStyle, QVariant::fromValue(wide),
                               Range(5, 1));
    (void)storage.addAttribute(AttributeName::ParagraphStyle, QVariant::fromValue(wide),
                               Range(2, 1));
    // "two\n" takes the style of 't'; "one\r\n" has none at its start.
    for (std::int64_t i = 0; i < storage.length(); ++i) {
        const auto style = storage.attributesAtIndex(i)->paragraphStyle();
        // The paragraphs are 0..5, 5..9 and 9..14. The style set only on 't' at 5 spreads over
        // 5..9, and the one set only on 'e' at 2 is dropped.
        EXPECT_EQ(style.has_value(), i >= 5 && i < 9) << i;
    }
}

TEST(TextStorage, FixingDropsAttachmentsFromOtherCharacters) {
    auto attachment = std::make_shared<TextAttachment>(QSizeF(10, 10));
    PlainTextStorage storage(QStringLiteral("a\uFFFCb"), {});
    (void)storage.addAttribute(AttributeName::Attachment, QVariant::fromValue(attachment),
                               Range(0, 3));
    // Only U+FFFC, the object replacement character, keeps an attachment, so one set on all three
    // characters survives at index 1.
    EXPECT_FALSE(storage.attributesAtIndex(0)->attachment());
    EXPECT_EQ(storage.attributesAtIndex(1)->attachment(), attachment);
    EXPECT_FALSE(storage.attributesAtIndex(2)->attachment());
}

// The paragraphs are 0..4, 4..7 and 7..8. An empty query at 3 sits between CR and LF and still
// gets the whole first one; 1..5 touches two paragraphs and gets both; an empty query at the end
// gets the last.
TEST(TextStorage, ParagraphRangeKeepsCrLfTogether) {
    PlainTextStorage storage("ab\r\ncd\ne", {});
    struct Case {
        Range query;
        Range expected;
    };
    for (const Case c : {Case{Range(3, 0), Range(0, 4)}, Case{Range(4, 0), Range(4, 3)},
                         Case{Range(2, 1), Range(0, 4)}, Case{Range(1, 4), Range(0, 7)},
                         Case{Range(8, 0), Range(7, 1)}}) {
        EXPECT_EQ(storage.paragraphRange(c.query), c.expected)
            << c.query.location << "," << c.query.length;
    }
}

TEST(Attributes, CompareByValueAndShareUnchangedCopies) {
    const Attributes a{{Tag, 1}};
    const Attributes b{{Tag, 1}};
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a.isSameObject(b));
    // Setting a value that is already there, or removing a missing one, hands back the same shared
    // object, while a and b were built apart and are merely equal.
    EXPECT_TRUE(a.with(Tag, 1).isSameObject(a));
    EXPECT_TRUE(a.without(QStringLiteral("missing")).isSameObject(a));
    EXPECT_FALSE(a.with(Tag, 2) == a);
    EXPECT_TRUE(Attributes().isSameObject(Attributes()));
    ParagraphStyle style;
    style.lineSpacing = 5;
    EXPECT_EQ((Attributes{{AttributeName::ParagraphStyle, QVariant::fromValue(style)}}),
              (Attributes{{AttributeName::ParagraphStyle, QVariant::fromValue(style)}}));
}

TEST(TextStorage, EditsMadeByAnObserverFormTheNextBatch) {
    Recorded text("abc");
    bool added = false;
    QObject::connect(&text.storage, &TextStorage::didProcessEditing,
                     [&](TextStorage::EditMask, Range, std::int64_t) {
                         // The observer's own edit signals again, so without the flag it would go
                         // on appending.
                         if (!added) {
                             added = true;
                             (void)text.storage.replaceCharacters(Range(text.storage.length(), 0),
                                                                  "!");
                         }
                     });
    (void)text.storage.replaceCharacters(Range(0, 0), "x");
    EXPECT_EQ(text.storage.string(), "xabc!");
    ASSERT_EQ(text.edits.size(), 2u);
    EXPECT_EQ(text.edits[0].range, Range(0, 1));
    EXPECT_EQ(text.edits[1].range, Range(4, 1));
}
