/*
 * Drives QMTextStorage through its public calls and checks the text, the attribute runs, the
 * reported edits and the set of indexes whose attributes still await fixing. Most tests start from
 * a filled storage that is wholly fixed and has an empty edit list, so that whatever they then see
 * comes from their own edits. Attribute changes mark indexes as unfixed, and a later read or an
 * explicit request fixes them. Two longer tests run many edits in step with a plain model and
 * compare both after the edits, since an error in runs or gap may show only later.
 */
#include "textkit/QMTextStorage.h"

#include <QRandomGenerator>
#include <functional>
#include <gtest/gtest.h>

using namespace quillmar;

namespace {

// An attribute name of the tests' own. Reading it does not trigger fixing, so a test can look at
// tags and still find the unfixed indexes as its edits left them.
const QString Tag = QStringLiteral("tag");

Attributes tagged(int value) {
    return Attributes{{Tag, value}};
}

// One report of didProcessEditing. The range is in coordinates of the text after the edit, and
// delta is the change in length, so replacing 2 units by 4 at index 2 gives range {2, 4} and delta
// 2.
struct Edit {
    TextStorage::EditMask mask;
    Range range;
    std::int64_t delta;
};

// A storage with the edits it reports.
struct Recorded {
    QMTextStorage storage;
    std::vector<Edit> edits;

    // The slot captures this, so a Recorded has to stay where it was built. Storage is a QObject
    // and cannot be copied, which keeps the struct from being copied as well.
    Recorded() {
        QObject::connect(&storage, &TextStorage::didProcessEditing,
                         [this](TextStorage::EditMask mask, Range range, std::int64_t delta) {
                             edits.push_back({mask, range, delta});
                         });
    }
    // Fixing comes after the text is set, because setting it leaves the whole text unfixed. The
    // list is cleared last, so that reports from either step do not count towards a test's own
    // edits.
    void fill(const QString& text, const Attributes& attributes) {
        storage.setAttributedString(AttributedString(text, attributes));
        storage.ensureAttributesAreFixed(Range(0, storage.length()));
        edits.clear();
    }
    // A missing tag gives an invalid QVariant, whose toInt() is 0, so this cannot tell "no tag"
    // from tag 0. The result is dereferenced unchecked: the index has to lie within the text.
    int tagAt(std::int64_t index) { return storage.attribute(Tag, index)->toInt(); }
};

ParagraphStyle styleWithSpacing(double spacing) {
    ParagraphStyle style;
    style.lineSpacing = spacing;
    return style;
}

} // namespace

TEST(QMTextStorage, ReportsRangeErrorsWithExactTexts) {
    Recorded empty;
    // An index has to be below the length, so an empty storage has no valid index at all, not even
    // 0. The same text is expected whichever way the attribute is asked for.
    EXPECT_EQ(empty.storage.attributesAtIndex(0).error().description,
              "QMTextStorage: index 0 beyond length 0");
    EXPECT_EQ(empty.storage.attribute(AttributeName::Font, 0).error().description,
              "QMTextStorage: index 0 beyond length 0");
    EXPECT_EQ(empty.storage.attribute(Tag, 0).error().description,
              "QMTextStorage: index 0 beyond length 0");

    Recorded six;
    six.fill("abcdef", tagged(1));
    // The call is wrapped in a function so that it runs inside the loop, one case after the other
    // on the same storage, and not while the table is built.
    struct Case {
        const char* name;
        std::function<TextResult<>()> call;
        const char* error; // nullptr: accepted
    };
    // A range may end at the length, unlike an index: {4, 2} ends at 6 and is accepted, {4, 3}
    // ends at 7 and is not. The accepted case puts two units in place of two, so the length stays
    // 6 as the later messages expect. An empty-handed start does not help either: {6, 1} begins at
    // the end but still reaches past it.
    const std::vector<Case> cases = {
        {"replace ending at length",
         [&] { return six.storage.replaceCharacters(Range(4, 2), "EF"); }, nullptr},
        {"replace one past", [&] { return six.storage.replaceCharacters(Range(4, 3), "x"); },
         "QMTextStorage: range {4, 3} beyond length 6"},
        {"set one past", [&] { return six.storage.setAttributes(tagged(2), Range(6, 1)); },
         "QMTextStorage: range {6, 1} beyond length 6"},
        {"add one past", [&] { return six.storage.addAttribute(Tag, 3, Range(0, 7)); },
         "QMTextStorage: range {0, 7} beyond length 6"},
        {"add several past", [&] { return six.storage.addAttributes(tagged(3), Range(5, 2)); },
         "QMTextStorage: range {5, 2} beyond length 6"},
        {"remove past", [&] { return six.storage.removeAttribute(Tag, Range(2, 9)); },
         "QMTextStorage: range {2, 9} beyond length 6"},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, since the accepted replacement changes the text to "abcdEF". A
        // refused call must leave the text as it was just before it.
        const QString before = six.storage.string();
        const auto result = c.call();
        if (c.error) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().description, c.error) << c.name;
            EXPECT_EQ(six.storage.string(), before) << c.name;
        } else {
            EXPECT_TRUE(result) << c.name;
        }
    }
    EXPECT_EQ(six.storage.attributesAtIndex(6).error().description,
              "QMTextStorage: index 6 beyond length 6");
}

TEST(QMTextStorage, NewCharactersTakeTheAttributesOfTheirNeighbour) {
    Recorded text;
    // With no text there is no neighbour to take attributes from, so the first characters get an
    // empty dictionary.
    ASSERT_TRUE(text.storage.replaceCharacters(Range(0, 0), "ab"));
    EXPECT_TRUE(text.storage.attributesAtIndex(0)->isEmpty());

    text.fill("abc", tagged(1));
    ASSERT_TRUE(text.storage.setAttributes(tagged(2), Range(1, 1)));
    ASSERT_TRUE(text.storage.setAttributes(tagged(3), Range(2, 1)));
    struct Case {
        Range range;
        int expected;
    };
    // At 0: the first character; elsewhere: the one before; a replaced range: its first.
    for (const Case c : {Case{Range(0, 0), 1}, Case{Range(2, 0), 2}, Case{Range(2, 1), 3}}) {
        // Each case gets its own storage tagged 1, 2, 3, because a replacement shifts the later
        // characters and would spoil the next case's positions.
        Recorded fresh;
        fresh.fill("abc", tagged(1));
        (void)fresh.storage.setAttributes(tagged(2), Range(1, 1));
        (void)fresh.storage.setAttributes(tagged(3), Range(2, 1));
        ASSERT_TRUE(fresh.storage.replaceCharacters(c.range, "XY"));
        // Both new units are checked. Inserting at 2 gives "abXYc", and X at 2 and Y at 3 take tag
        // 2 from the b before them. Replacing {2, 1} gives "abXY", and both take tag 3 from the c
        // that went.
        EXPECT_EQ(fresh.tagAt(c.range.location), c.expected);
        EXPECT_EQ(fresh.tagAt(c.range.location + 1), c.expected);
    }
}

TEST(QMTextStorage, DeletingAllTextLeavesNoRuns) {
    Recorded text;
    text.fill("hello world", tagged(1));
    (void)text.storage.setAttributes(tagged(2), Range(3, 4));
    // Before this the text has three runs, 0 to 3, 3 to 7 and 7 to 11, and the deletion covers all
    // of them.
    ASSERT_TRUE(text.storage.replaceCharacters(Range(0, 11), QString()));
    EXPECT_EQ(text.storage.length(), 0);
    EXPECT_EQ(text.storage.runCount(), 0u);
    // The run store keeps one chunk even when it holds no runs, so an empty text has one chunk and
    // zero runs.
    EXPECT_EQ(text.storage.runStore().chunks().size(), 1u);
}

TEST(QMTextStorage, AttributeBatchesReportOnceAndNothingWhenUnchanged) {
    Recorded text;
    text.fill(QString(100, 'a'), tagged(1));

    // Setting what is already there reports nothing; an empty range does nothing.
    ASSERT_TRUE(text.storage.setAttributes(tagged(1), Range(10, 20)));
    // The attributes differ from those in place, so only the empty range can keep this call from
    // being reported.
    ASSERT_TRUE(text.storage.setAttributes(tagged(2), Range(10, 0)));
    ASSERT_TRUE(text.storage.addAttribute(Tag, 1, Range(0, 100)));
    EXPECT_TRUE(text.edits.empty());

    text.storage.beginEditing();
    // Batches nest. The first endEditing below takes the depth from 2 to 1, and reporting waits
    // until the second one brings it to 0.
    text.storage.beginEditing();
    (void)text.storage.setAttributes(tagged(2), Range(40, 5));
    text.storage.endEditing();
    (void)text.storage.addAttribute(Tag, 3, Range(10, 2));
    (void)text.storage.removeAttribute(Tag, Range(70, 3));
    EXPECT_TRUE(text.edits.empty());
    text.storage.endEditing();
    ASSERT_EQ(text.edits.size(), 1u);
    EXPECT_EQ(text.edits[0].mask, TextStorage::EditMask(TextStorage::EditedAttributes));
    // The three changes cover 40 to 45, 10 to 12 and 70 to 73. The report carries one range from
    // the lowest start to the highest end, with the untouched text between them included.
    EXPECT_EQ(text.edits[0].range, Range::fromBounds(10, 73));
    EXPECT_EQ(text.edits[0].delta, 0);

    // A batch that changes and changes back reports nothing.
    text.edits.clear();
    // What counts is the state at the end of the batch: the tag goes from 1 to 9 and back to 1, so
    // nothing differs.
    text.storage.beginEditing();
    (void)text.storage.setAttributes(tagged(9), Range(50, 5));
    (void)text.storage.setAttributes(tagged(1), Range(50, 5));
    text.storage.endEditing();
    EXPECT_TRUE(text.edits.empty());

    // A surplus endEditing keeps the depth at 0: the next change reports at once.
    text.storage.endEditing();
    EXPECT_EQ(text.storage.editingDepth(), 0);
    (void)text.storage.setAttributes(tagged(5), Range(0, 1));
    EXPECT_EQ(text.edits.size(), 1u);
}

TEST(QMTextStorage, OverfullChunkSplitsInto256And257Runs) {
    Recorded text;
    text.fill(QString(513, 'x'), tagged(0));
    // Every pass splits one run into three and so adds two runs. Starting from one run, 256 passes
    // over the odd indexes give 1 + 2 * 256 = 513 runs of one unit each.
    for (int i = 1; i < 513; i += 2)
        (void)text.storage.setAttributes(tagged(1), Range(i, 1));
    ASSERT_EQ(text.storage.runCount(), 513u);
    const auto& chunks = text.storage.runStore().chunks();
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].runs.size(), 256u);
    EXPECT_EQ(chunks[1].runs.size(), 257u);
    // A chunk's length counts text units, not runs, and the lengths of all chunks have to add up
    // to the length of the text. The two counts agree here only because every run is one unit
    // long.
    EXPECT_EQ(chunks[0].length + chunks[1].length, 513);
    // Looks up every index, so that the units on both sides of the border between the chunks, 255
    // and 256, are found in the right one.
    for (int i = 0; i < 513; ++i)
        ASSERT_EQ(text.tagAt(i), i % 2);
}

TEST(QMTextStorage, RestylingAMiddlePartAndBackLeavesOneRun) {
    Recorded text;
    text.fill(QString(30, 'x'), tagged(1));
    (void)text.storage.addAttribute(Tag, 2, Range(10, 5));
    // The runs are 0 to 10, 10 to 15 and 15 to 30. Putting the old value back has to merge the
    // middle run with both neighbours, not just with the one before it.
    EXPECT_EQ(text.storage.runCount(), 3u);
    (void)text.storage.addAttribute(Tag, 1, Range(10, 5));
    EXPECT_EQ(text.storage.runCount(), 1u);
    (void)text.storage.setAttributes(tagged(2), Range(10, 5));
    (void)text.storage.setAttributes(tagged(1), Range(10, 5));
    EXPECT_EQ(text.storage.runCount(), 1u);
}

TEST(QMTextStorage, TransformRunsOncePerSharedDictionary) {
    Recorded text;
    text.fill(QString(20, 'x'), tagged(1));
    (void)text.storage.setAttributes(tagged(2), Range(5, 5));
    int calls = 0;
    // The callback gives its dictionary back unchanged, so the runs 0 to 5, 5 to 10 and 10 to 20
    // must come out neither split nor merged.
    ASSERT_TRUE(text.storage.transformAttributes(Range(0, 20), [&](const Attributes& a) {
        ++calls;
        return a;
    }));
    // One call per run (the two outer runs share one dictionary but are apart).
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(text.storage.runCount(), 3u);
}

TEST(QMTextStorage, EffectiveRangesNeverHoldUnfixedIndexes) {
    Recorded text;
    // The first paragraph is 0 to 11 with its line feed. Its style has spacing 1, and units 6 and
    // 7 are then given spacing 2, which disagrees with the paragraph's start and is what fixing
    // has to undo.
    ParagraphStyle first = styleWithSpacing(1);
    text.fill("aaaaaaaaaa\nbbbb",
              Attributes{{AttributeName::ParagraphStyle, QVariant::fromValue(first)}});
    (void)text.storage.addAttribute(Tag, 7, Range(4, 1));
    (void)text.storage.addAttribute(AttributeName::ParagraphStyle,
                                    QVariant::fromValue(styleWithSpacing(2)), Range(6, 2));
    ASSERT_FALSE(text.storage.unfixedIndexes().isEmpty());

    // There are five runs here, divided at 4, 5, 6 and 8. Fixing would give units 6 and 7 the
    // style of their neighbours and merge them, so an unchanged count shows that the tag reads
    // fixed nothing.
    const std::size_t runsBefore = text.storage.runCount();
    // A name other than font, style and attachment is read without fixing.
    EXPECT_EQ(text.tagAt(4), 7);
    // A name that is absent at a valid index is no error: the call succeeds and holds an invalid
    // value.
    EXPECT_EQ(text.storage.attribute(Tag, 6)->isValid(), false);
    EXPECT_EQ(text.storage.runCount(), runsBefore);

    for (std::int64_t i = 0; i < text.storage.length(); ++i) {
        const IndexSet unfixed = text.storage.unfixedIndexes();
        Range effective;
        ASSERT_TRUE(text.storage.attributesAtIndex(i, &effective));
        // The range reported with the attributes has to contain the index asked for and hold fixed
        // units only. Otherwise a caller that skips to the end of the range would pass over units
        // whose attributes may still change.
        EXPECT_TRUE(effective.containsLocation(i));
        for (std::int64_t k = effective.location; k < effective.end(); ++k)
            EXPECT_FALSE(text.storage.unfixedIndexes().contains(k))
                << "index " << i << " range has " << k;
    }
    // Reading fixed the first paragraph's style from its start.
    EXPECT_EQ(text.storage.attributesAtIndex(7)->paragraphStyle(), first);
}

TEST(QMTextStorage, FixingFromTheLineFeedOfACrLfStartsAtTheReturnsParagraph) {
    Recorded text;
    // The return is at 5 and the line feed at 6, and together they end the paragraph that runs
    // from 3 to 7. The request for {6, 1} starts between the two, and taking the line feed for a
    // paragraph of its own would leave unit 4 unfixed.
    text.fill("xx\nab\r\ncd", tagged(0));
    (void)text.storage.setAttributes(tagged(4), Range(4, 1));
    (void)text.storage.setAttributes(tagged(6), Range(6, 1));
    ASSERT_TRUE(text.storage.unfixedIndexes().contains(4));
    ASSERT_TRUE(text.storage.unfixedIndexes().contains(6));
    text.storage.ensureAttributesAreFixed(Range(6, 1));
    EXPECT_FALSE(text.storage.unfixedIndexes().contains(4));
    EXPECT_FALSE(text.storage.unfixedIndexes().contains(6));
}

TEST(QMTextStorage, FixingALongLineReachesAtMost4096UnitsEachWay) {
    struct Case {
        const char* name;
        std::int64_t clusterAt; // a base + combining mark pair starting here, or -1
        Range request;
        Range fixed;
    };
    // A plain request for 10000 to 10010 is widened to 5904 and 14106. A bound that falls on a
    // combining mark moves back to its base at either end, so at the end the pair at 14105 stays
    // out whole. Near the edges of the text the bounds stop at 0 and 20000.
    const std::vector<Case> cases = {
        {"plain", -1, Range(10000, 10), Range::fromBounds(10000 - 4096, 10010 + 4096)},
        // The bound 5904 falls on a combining mark: it moves to its base.
        {"cluster at start bound", 5903, Range(10000, 10), Range::fromBounds(5903, 10010 + 4096)},
        {"cluster at end bound", 14105, Range(10000, 10), Range::fromBounds(10000 - 4096, 14105)},
        {"near the start", -1, Range(100, 1), Range::fromBounds(0, 101 + 4096)},
        {"near the end", -1, Range(19990, 5), Range::fromBounds(19995 - 4096 - 5, 20000)},
    };
    for (const Case& c : cases) {
        QString line(20000, 'a');
        if (c.clusterAt >= 0)
            line[c.clusterAt + 1] = QChar(0x0301);
        Recorded text;
        // Does not use fill(), which would fix the whole line and leave nothing for the request to
        // show.
        text.storage.setAttributedString(AttributedString(line, tagged(1)));
        ASSERT_EQ(text.storage.unfixedIndexes().ranges(), std::vector<Range>{Range(0, 20000)})
            << c.name;
        text.storage.ensureAttributesAreFixed(c.request);
        // The unfixed rest is the line without the fixed part: a piece before it and a piece after
        // it. A piece that would be empty is left out, as when the fixed part starts at 0.
        std::vector<Range> expected;
        if (c.fixed.location > 0)
            expected.push_back(Range::fromBounds(0, c.fixed.location));
        if (c.fixed.end() < 20000)
            expected.push_back(Range::fromBounds(c.fixed.end(), 20000));
        EXPECT_EQ(text.storage.unfixedIndexes().ranges(), expected) << c.name;
    }
}

TEST(QMTextStorage, CharacterEditsMoveUnfixedIndexes) {
    Recorded text;
    text.fill("0123456789", tagged(1));
    (void)text.storage.setAttributes(tagged(2), Range(8, 1));
    ASSERT_EQ(text.storage.unfixedIndexes().ranges(), std::vector<Range>{Range(8, 1)});
    (void)text.storage.replaceCharacters(Range(2, 2), "abcd");
    // The replaced characters' neighbourhood is new; index 8 moved to 10.
    EXPECT_TRUE(text.storage.unfixedIndexes().contains(10));
    // Two units gave way to four, so what follows moves up by 2. Index 8 now holds the old unit 6,
    // which was fixed before and has to stay so.
    EXPECT_FALSE(text.storage.unfixedIndexes().contains(8));
    // The first report is that of setAttributes, the second that of the replacement. The second
    // names characters only, although the new text also took over attributes.
    ASSERT_EQ(text.edits.size(), 2u);
    EXPECT_EQ(text.edits[1].mask, TextStorage::EditMask(TextStorage::EditedCharacters));
    EXPECT_EQ(text.edits[1].range, Range(2, 4));
    EXPECT_EQ(text.edits[1].delta, 2);
}

// Random edits against a per-unit model: the text and every unit's attributes
// must agree, and no chunk may stay overfull.
TEST(QMTextStorage, RandomEditsMatchAPerUnitModel) {
    // The fixed seed lets a failing step be reached again by running the same build.
    QRandomGenerator random(1234);
    QMTextStorage storage;
    QString modelText;
    // One tag for each unit of modelText, so both have to change together. Units without a tag are
    // kept as 0, which is also what toInt() gives for them.
    std::vector<int> modelTags;
    for (int step = 0; step < 3000; ++step) {
        const std::int64_t length = modelText.size();
        // The upper bound of bounded() is exclusive, so the + 1 lets an edit start at the very
        // end. The same holds for the span, which may be 0 and reaches at most 40 units, never
        // past the end.
        const std::int64_t location = random.bounded(int(length) + 1);
        const std::int64_t span =
            random.bounded(int(std::min<std::int64_t>(length - location, 40)) + 1);
        const int tag = random.bounded(4);
        switch (random.bounded(4)) {
        case 0: {
            const QString inserted(random.bounded(30), QChar('a' + random.bounded(3)));
            int inherited = 0;
            // The rule of the storage, read before the model changes. A replaced range gives the
            // tag of its first unit, an insertion that of the unit before it, and an insertion at
            // 0 that of unit 0. With span 0 at 4, unit 3 decides.
            if (length > 0)
                inherited = modelTags[std::size_t(
                    span > 0 ? location : std::max<std::int64_t>(0, location - 1))];
            ASSERT_TRUE(storage.replaceCharacters(Range(location, span), inserted));
            modelText.replace(location, span, inserted);
            modelTags.erase(modelTags.begin() + location, modelTags.begin() + location + span);
            modelTags.insert(modelTags.begin() + location, std::size_t(inserted.size()), inherited);
            break;
        }
        case 1:
            ASSERT_TRUE(storage.setAttributes(tagged(tag), Range(location, span)));
            std::fill(modelTags.begin() + location, modelTags.begin() + location + span, tag);
            break;
        case 2:
            // For the model this equals setAttributes, because the tag is the only attribute in
            // use and replacing the dictionary or one value in it comes to the same.
            ASSERT_TRUE(storage.addAttribute(Tag, tag, Range(location, span)));
            std::fill(modelTags.begin() + location, modelTags.begin() + location + span, tag);
            break;
        // One time in ten a batch opens, and otherwise an open one closes. Edits therefore run
        // inside and outside batches, and batches may nest.
        default:
            if (random.bounded(10) == 0)
                storage.beginEditing();
            else if (storage.editingDepth() > 0)
                storage.endEditing();
            break;
        }
        ASSERT_EQ(storage.length(), modelText.size());
        for (const AttributeChunk& chunk : storage.runStore().chunks())
            ASSERT_LE(chunk.runs.size(), AttributeRunStore::MaxRunsPerChunk);
        // The comparison reads every unit, so it is made at every 50th step only. Length and chunk
        // sizes are checked at each step, also while a batch is open.
        if (step % 50 == 0) {
            ASSERT_EQ(storage.string(), modelText);
            for (std::int64_t i = 0; i < modelText.size(); ++i)
                ASSERT_EQ(storage.attribute(Tag, i)->toInt(), modelTags[std::size_t(i)])
                    << "step " << step;
        }
    }
}

// Edits far apart move the gap of the character buffer back and forth; the
// text read through characters() and string() stays the model's, and lazy
// fixing, which reads paragraphs across the gap, gives every unit the style
// of its paragraph's start.
TEST(QMTextStorage, EditsFarApartKeepTextAndParagraphStylesAcrossTheGap) {
    QString model;
    for (int i = 0; i < 40; ++i)
        model += QStringLiteral("paragraph %1 with some words\n").arg(i);
    QMTextStorage storage;
    storage.setAttributedString(AttributedString(model, Attributes()));
    // Paragraph i, with its line feed, gets line spacing i. No two paragraphs share a style, so a
    // unit that took its style from the wrong paragraph stands out.
    for (int i = 0, start = 0; i < 40; ++i) {
        const int end = int(model.indexOf(u'\n', start)) + 1;
        (void)storage.setAttributes(
            Attributes{{AttributeName::ParagraphStyle, QVariant::fromValue(styleWithSpacing(i))}},
            Range::fromBounds(start, end));
        start = end;
    }
    // Reads through attributesAtIndex, which fixes before it answers, so each call may set off
    // lazy fixing around its index.
    const auto styleAt = [&](std::int64_t index) {
        return storage.attributesAtIndex(index)->paragraphStyle()->lineSpacing;
    };
    // Where each edit goes, found in the text as it is by then.
    const auto middle = [](const QString& text) { return text.size() / 2; };
    // The edits build on one another, so each range is worked out from the current model. The
    // return goes before the line feed that was just inserted. The search for it starts one unit
    // ahead of the middle, since the insertion itself may or may not move the middle on by one.
    const struct {
        const char* name;
        std::function<Range(const QString&)> range;
        QString replacement;
    } edits[] = {
        {"type at the end", [](const QString& text) { return Range(text.size(), 0); }, "tail"},
        {"type at the start", [](const QString&) { return Range(0, 0); }, "head "},
        {"split a middle paragraph", [&](const QString& text) { return Range(middle(text), 0); },
         "\n"},
        {"a return before the split",
         [&](const QString& text) { return Range(text.indexOf(u'\n', middle(text) - 1), 0); },
         "\r"},
        {"join the first two paragraphs",
         [](const QString& text) { return Range(text.indexOf(u'\n'), 1); }, ""},
        {"replace across paragraphs near the end",
         [](const QString& text) { return Range(text.size() - 60, 40); }, "x\ny"},
        {"a long insertion in the middle",
         [&](const QString& text) { return Range(middle(text) + 3, 0); }, QString(5000, u'z')},
        {"delete the middle", [&](const QString& text) { return Range(middle(text) - 200, 400); },
         ""},
    };
    for (const auto& edit : edits) {
        // Computed before either text changes, so that storage and model replace the same units.
        const Range range = edit.range(model);
        ASSERT_TRUE(storage.replaceCharacters(range, edit.replacement)) << edit.name;
        model.replace(range.location, range.length, edit.replacement);
        ASSERT_EQ(storage.length(), model.size()) << edit.name;
        ASSERT_EQ(storage.characters().copy(Range(0, model.size())), model) << edit.name;
        // Walks the text paragraph by paragraph. The start is read first, and every other unit,
        // the line end included, has to match it.
        for (std::int64_t index = 0; index < model.size();) {
            const Range paragraph = storage.paragraphRange(Range(index, 0));
            const double first = styleAt(paragraph.location);
            for (std::int64_t i = paragraph.location; i < paragraph.end(); ++i)
                ASSERT_EQ(styleAt(i), first) << edit.name << " at " << i;
            index = paragraph.end();
        }
    }
    // The joined paragraph kept the first one's style.
    EXPECT_EQ(styleAt(0), 0);
    EXPECT_EQ(storage.string(), model);
}

// A copy of the whole string keeps its text while the storage is edited in
// place, and string() gathers the current text after edits at either side.
TEST(QMTextStorage, AWholeStringTakenBeforeEditsKeepsItsText) {
    QMTextStorage storage;
    (void)storage.replaceCharacters(Range(0, 0), QStringLiteral("one\ntwo\nthree"));
    (void)storage.replaceCharacters(Range(4, 0), QStringLiteral("2"));
    // The copy is "one\n2two\nthree". Later edits must not write into characters it may share with
    // the storage, so it is compared again after each group of edits.
    const QString before = storage.string();
    (void)storage.replaceCharacters(Range(0, 3), QStringLiteral("ONE"));
    (void)storage.replaceCharacters(Range(storage.length(), 0), QStringLiteral("!"));
    EXPECT_EQ(before, QStringLiteral("one\n2two\nthree"));
    EXPECT_EQ(storage.string(), QStringLiteral("ONE\n2two\nthree!"));
    (void)storage.replaceCharacters(Range(5, 3), QString());
    EXPECT_EQ(storage.characters().copy(Range(0, storage.length())),
              QStringLiteral("ONE\n2\nthree!"));
    EXPECT_EQ(before, QStringLiteral("one\n2two\nthree"));
}
