// The paragraph index through edits of any size: whatever an edit replaced,
// across however many blocks, and wherever its new paragraphs came from
// (scanned at the edit, or scanned ahead and moved in), the index holds the
// paragraphs a fresh scan of the text finds, and the paragraphs around the
// edit keep what their layout gave them.

#include "platform/text/ParagraphIndex.h"

#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>
#include <numeric>

using namespace quillmar;

namespace {

// Narrow, so that the heights of paragraphs of different lengths differ.
constexpr HeightEstimate Estimate{10, 1, 40};

struct Paragraph {
    std::int64_t length = 0;
    int separatorLength = 0;
    double height = 0;

    friend bool operator==(const Paragraph&, const Paragraph&) = default;
};

std::vector<Paragraph> paragraphsOf(ParagraphIndex& index) {
    std::vector<Paragraph> paragraphs;
    if (index.isEmpty())
        return paragraphs;
    ParagraphIndex::Cursor cursor = index.atCharacter(0);
    do {
        const ParagraphRecord& record = index.record(cursor);
        paragraphs.push_back({record.length, record.separatorLength, record.height});
    } while (index.advance(cursor));
    return paragraphs;
}

std::vector<Paragraph> freshScan(const QString& text) {
    ParagraphIndex fresh;
    fresh.reset(text, Estimate);
    return paragraphsOf(fresh);
}

// Where the paragraphs of text start, and its end.
std::vector<std::int64_t> boundaries(const std::vector<Paragraph>& paragraphs) {
    std::vector<std::int64_t> starts{0};
    for (const Paragraph& paragraph : paragraphs)
        starts.push_back(starts.back() + paragraph.length);
    return starts;
}

// Paragraphs of every separator and of one and several lines.
QString randomParagraphs(QRandomGenerator& random, int count) {
    static const QStringList pieces = {
        "a\n", "words on a line\r\n",   QStringLiteral("\u2029"), "x\r",
        "\n",  QString(90, u'm') + "\n"};
    QString text;
    for (int i = 0; i < count; ++i)
        text += pieces[random.bounded(int(pieces.size()))];
    return text;
}

// Thousands of paragraphs over many blocks; replacements of up to fifteen
// hundred paragraphs by as many, at the start, the end and anywhere between,
// every other one with the paragraphs inside its new text scanned apart.
TEST(ParagraphIndex, EditsOfAnySizeKeepTheParagraphsOfAFreshScan) {
    constexpr double LaidOutHeight = 777;
    QRandomGenerator random(5);
    QString text = randomParagraphs(random, 3000);
    ParagraphIndex index;
    index.reset(text, Estimate);
    for (int step = 0; step < 120; ++step) {
        const std::vector<std::int64_t> old = boundaries(freshScan(text));
        const std::size_t first = random.bounded(int(old.size()));
        const std::size_t last =
            std::min(old.size() - 1, first + random.bounded(step % 3 == 0 ? 1500 : 20));
        const QString inserted = randomParagraphs(random, random.bounded(step % 4 == 0 ? 1500 : 5));
        const std::int64_t start = old[first];
        const std::int64_t oldEnd = old[last];
        const std::int64_t newEnd = start + inserted.size();
        QString changed = text;
        changed.replace(start, oldEnd - start, inserted);
        std::vector<Paragraph> expected = freshScan(changed);
        const std::vector<std::int64_t> now = boundaries(expected);
        // An edit whose ends are no paragraph ends of the new text (a CR
        // that meets a LF) is not one the index is given.
        if (!std::ranges::binary_search(now, start) || !std::ranges::binary_search(now, newEnd))
            continue;

        // The paragraphs on either side were laid out, and stay so.
        if (first > 0) {
            index.setHeight(index.atCharacter(old[first - 1]), LaidOutHeight);
            expected[first - 1].height = LaidOutHeight;
        }
        if (last + 1 < old.size()) {
            index.setHeight(index.atCharacter(oldEnd), LaidOutHeight);
            const std::size_t after = std::ranges::lower_bound(now, newEnd) - now.begin();
            expected[after].height = LaidOutHeight;
        }

        ParagraphIndex removed;
        if (step % 2 == 0) {
            removed = index.replace(start, oldEnd, newEnd, changed, Estimate);
        } else {
            // The inner paragraphs from an index of their own.
            const auto innerFirst = std::ranges::upper_bound(now, start);
            const auto innerLast = std::ranges::lower_bound(now, newEnd);
            const Range inner = innerFirst < innerLast
                                    ? Range::fromBounds(*innerFirst, *std::prev(innerLast))
                                    : Range(start, 0);
            ParagraphIndex innerParagraphs;
            innerParagraphs.reset(QStringView(changed).sliced(inner.location, inner.length),
                                  Estimate);
            removed = index.replace(start, oldEnd, newEnd, changed, Estimate, inner,
                                    std::move(innerParagraphs));
        }
        text = changed;
        ASSERT_EQ(paragraphsOf(index), expected) << "step " << step;
        ASSERT_EQ(index.totalLength(), text.size()) << "step " << step;
        ASSERT_EQ(index.count(), expected.size()) << "step " << step;
        ASSERT_DOUBLE_EQ(index.totalHeight(),
                         std::accumulate(expected.begin(), expected.end(), 0.0,
                                         [](double sum, const Paragraph& paragraph) {
                                             return sum + paragraph.height;
                                         }))
            << "step " << step;
        ASSERT_EQ(removed.count(), last - first) << "step " << step;
        ASSERT_EQ(removed.totalLength(), oldEnd - start) << "step " << step;

        // Estimated again, so that the next step's fresh scan holds for them.
        for (const std::int64_t kept : {start - 1, newEnd}) {
            if (kept >= 0 && kept < text.size()) {
                const ParagraphIndex::Cursor cursor = index.atCharacter(kept);
                const ParagraphRecord& record = index.record(cursor);
                index.setHeight(cursor, Estimate(record.length - record.separatorLength));
            }
        }
    }
}

} // namespace
