// Code highlighting cost: ordinary code, and blocks made of thousands of
// unclosed openers, which must stay linear (the scale line compares a block
// with eight times as many openers; a linear search gives a ratio near 8).
#include "markdown/NativeSyntaxHighlighter.h"
#include "support/BenchSummary.h"
#include "support/BenchTimer.h"

#include <QString>
#include <benchmark/benchmark.h>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

class FixedColors : public CodeColorLookup {
public:
    QColor color(CodeColorKey key) const override { return QColor(int(key), 0, 0); }
};

QString ordinaryCode(int lines) {
    return u"for (int i = 0; i < n; ++i) { total += values[i].size(); } // \"sum\" 0x1F\n"_s
        .repeated(lines);
}

// Openers that never close: block comments, escaped quotes, "${".
QString unclosedOpeners(int repeats) {
    return QString(u"/* "_s).repeated(repeats) + u"\""_s + QString(u"\\\""_s).repeated(repeats);
}

void BM_HighlightOrdinaryCode(benchmark::State& state) {
    const QString code = ordinaryCode(1000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            NativeSyntaxHighlighter::highlightCodeBlock(code, u"cpp", FixedColors()));
    }
    state.SetBytesProcessed(state.iterations() * code.size() * 2);
}
BENCHMARK(BM_HighlightOrdinaryCode)->Unit(benchmark::kMillisecond);

void BM_HighlightUnclosedOpeners(benchmark::State& state) {
    const QString code = unclosedOpeners(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            NativeSyntaxHighlighter::highlightCodeBlock(code, u"js", FixedColors()));
    }
}
BENCHMARK(BM_HighlightUnclosedOpeners)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);

// The mean time of one highlight of the code, in milliseconds.
double milliseconds(const QString& code) {
    return bench::meanMilliseconds(5, [&] {
        benchmark::DoNotOptimize(
            NativeSyntaxHighlighter::highlightCodeBlock(code, u"js", FixedColors()));
    });
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double small = milliseconds(unclosedOpeners(2000));
    const double large = milliseconds(unclosedOpeners(16000));
    bench::printScaleLine("highlight-unclosed-openers", small, large);
    return 0;
}
