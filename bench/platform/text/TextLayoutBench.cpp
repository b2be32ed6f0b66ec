// Costs of the text system on long notes: filling and restyling a storage with
// many attribute runs, opening a long text for layout, and answering geometry
// near the end of a long text next to the same question on a short one. Only
// the paragraphs a query needs should be laid out, so the query near the end
// must cost the same whatever the text's length.

#include "platform/text/LayoutManager.h"
#include "platform/text/TextContainer.h"
#include "support/BenchSummary.h"
#include "textkit/QMTextStorage.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <memory>

using namespace quillmar;

namespace {

QFont bodyFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    return font;
}

// A note-like text of about the given length: lines of varied length, every
// fourth word bold, so the storage holds many runs.
AttributedString noteText(std::int64_t length) {
    const Attributes plain{{AttributeName::Font, bodyFont()}};
    QFont boldFont = bodyFont();
    boldFont.setBold(true);
    const Attributes bold{{AttributeName::Font, boldFont}};
    const QStringList words = {"lorem",       "ipsum",      "dolor",      "sit", "amet",
                               "consectetur", "adipiscing", "elit",       "sed", "do",
                               "eiusmod",     "tempor",     "incididunt", "ut",  "labore"};
    AttributedString result;
    result.string.reserve(length + 64);
    std::int64_t word = 0;
    while (result.string.size() < length) {
        const QString& next = words[word % words.size()];
        const bool lineEnd = word % (7 + word % 11) == 0;
        const QString piece = next + (lineEnd ? QStringLiteral("\n") : QStringLiteral(" "));
        result.string += piece;
        const Attributes& attributes = word % 3 == 0 ? bold : plain;
        if (!result.runs.empty() && result.runs.back().attributes.isSameObject(attributes))
            result.runs.back().length += piece.size();
        else
            result.runs.push_back({piece.size(), attributes});
        ++word;
    }
    return result;
}

// A storage of a text, laid out lazily in a container 600 points wide.
struct LaidOutNote {
    std::shared_ptr<QMTextStorage> storage = std::make_shared<QMTextStorage>();
    LayoutManager manager;
    TextContainer container{QSizeF(600, TextContainer::UnlimitedHeight)};

    explicit LaidOutNote(const AttributedString& text) {
        storage->setAttributedString(text);
        manager.setAllowsNonContiguousLayout(true);
        manager.setDefaultFont(bodyFont());
        manager.addTextContainer(&container);
        manager.setTextStorage(storage);
    }
};

// The question a view asks when it shows the end of a text: the caret box of
// the last character and the glyphs of a 900-point viewport there, after the
// paragraphs around it were edited (so they must be laid out again).
void queryNearEnd(LaidOutNote& note, benchmark::State& state) {
    const std::int64_t length = note.storage->length();
    std::int64_t laidOut = 0;
    for (auto _ : state) {
        state.PauseTiming();
        note.manager.invalidateLayoutForCharacterRange(Range(length - 3000, 3000));
        const std::int64_t before = note.manager.paragraphLayoutCount();
        state.ResumeTiming();
        const QRectF caret =
            note.manager.boundingRectForGlyphRange(Range(length - 1, 0), &note.container);
        const Range visible = note.manager.glyphRangeForBoundingRect(
            QRectF(0, caret.y() - 900, 600, 900), &note.container);
        benchmark::DoNotOptimize(visible);
        laidOut = note.manager.paragraphLayoutCount() - before;
    }
    state.counters["paragraphs_laid_out"] = double(laidOut);
    state.counters["units"] = double(length);
}

void BM_FillStorageWith200000Runs(benchmark::State& state) {
    const AttributedString text = noteText(2'000'000);
    for (auto _ : state) {
        QMTextStorage storage;
        storage.setAttributedString(text);
        benchmark::DoNotOptimize(storage.runCount());
    }
    state.counters["runs"] = double(text.runs.size());
}
BENCHMARK(BM_FillStorageWith200000Runs)->Unit(benchmark::kMillisecond);

void BM_RestyleMiddleOfFilledStorage(benchmark::State& state) {
    QMTextStorage storage;
    storage.setAttributedString(noteText(2'000'000));
    const QString name = QStringLiteral("QuillmarBenchMark");
    int value = 0;
    for (auto _ : state) {
        storage.beginEditing();
        (void)storage.addAttribute(name, ++value, Range(900'000, 200'000));
        storage.endEditing();
    }
    state.counters["runs"] = double(storage.runCount());
}
BENCHMARK(BM_RestyleMiddleOfFilledStorage)->Unit(benchmark::kMillisecond);

void BM_OpenLargeTextForLayout(benchmark::State& state) {
    const AttributedString text = noteText(4'000'000);
    auto storage = std::make_shared<QMTextStorage>();
    storage->setAttributedString(text);
    for (auto _ : state) {
        LayoutManager manager;
        TextContainer container(QSizeF(600, TextContainer::UnlimitedHeight));
        manager.setAllowsNonContiguousLayout(true);
        manager.addTextContainer(&container);
        manager.setTextStorage(storage);
        benchmark::DoNotOptimize(manager.usedRectForTextContainer(&container));
    }
}
BENCHMARK(BM_OpenLargeTextForLayout)->Unit(benchmark::kMillisecond);

void BM_QueryNearEndLarge(benchmark::State& state) {
    LaidOutNote note(noteText(4'000'000));
    queryNearEnd(note, state);
}
BENCHMARK(BM_QueryNearEndLarge)->Unit(benchmark::kMillisecond);

void BM_QueryNearEndSmall(benchmark::State& state) {
    LaidOutNote note(noteText(10'000));
    queryNearEnd(note, state);
}
BENCHMARK(BM_QueryNearEndSmall)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench::printScaleLine("layout-query", reporter.milliseconds("BM_QueryNearEndSmall"),
                          reporter.milliseconds("BM_QueryNearEndLarge"));
    return 0;
}
