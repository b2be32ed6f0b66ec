// Building the block outline of a 4,000,000-unit note from scratch (one
// processor and all of them), and of one line of "[a](b)" repeated over 1 MB
// and 4 MB, whose links are all blocks of their own and whose build must
// still be linear in its size; and one keystroke's incremental update in the
// middle of that note next to the same keystroke in a 10,000-unit note. The
// keystroke must cost the same whatever the note's size: also inside a fenced
// code block left open to the end of a 1 MB and a 16 MB note, and at the
// start of a single line of 32,000 and of 128,000 "**" (each a block of its
// own).

#include "markdown/MarkdownOutline.h"
#include "support/BenchSummary.h"
#include "support/BenchTimer.h"

#include <QString>
#include <QStringList>
#include <QThread>
#include <benchmark/benchmark.h>
#include <random>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

const MarkdownOutline::CancellationCheck neverCancel = [] { return false; };

// A note of about length UTF-16 units: sections with headings, paragraphs,
// lists, tables, fenced code and the odd HTML comment.
QString generateNote(qsizetype length) {
    std::mt19937 random(7);
    const auto pick = [&](int count) { return static_cast<int>(random() % count); };
    const QStringList words{u"note"_s, u"idea"_s,  u"markdown"_s, u"editor"_s, u"plan"_s,
                            u"café"_s, u"table"_s, u"value"_s,    u"line"_s,   u"world"_s};
    const auto sentence = [&] {
        QString line;
        for (int index = 0; index < 10; ++index) {
            const QString& word = words[pick(words.size())];
            line += pick(6) == 0 ? u"**"_s + word + u"** "_s : word + u' ';
        }
        return line + u"[link](https://example.org) `code`.\n"_s;
    };
    QString note;
    note.reserve(length + 1024);
    while (note.size() < length) {
        note +=
            QString(1 + pick(3), u'#') + u" Section "_s + QString::number(note.size()) + u"\n\n"_s;
        note += sentence() + sentence() + u'\n';
        note += u"- "_s + sentence() + u"- [ ] "_s + sentence() + u'\n';
        note += u"| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n\n"_s;
        note += u"```cpp\nint main() { return 0; }\n```\n\n"_s;
        if (pick(8) == 0) {
            note += u"<!-- a note\nacross lines -->\n\n"_s;
        }
    }
    return note;
}

struct Keystroke {
    QString before;
    QString after;
    Range range;
};

// Typing "x" in the middle of a paragraph line near the middle of the note,
// then deleting it again: the two texts are prepared beforehand.
Keystroke keystroke(const QString& note) {
    qsizetype line = note.indexOf(u"\n**"_s, note.size() / 2);
    if (line < 0) {
        line = note.indexOf(u"\nnote"_s, note.size() / 2);
    }
    const qsizetype location = line + 4;
    QString after = note;
    after.insert(location, u'x');
    return {note, after, Range(location, 0)};
}

void typeAndDelete(MarkdownOutline& outline, const Keystroke& key) {
    benchmark::DoNotOptimize(outline.applyEdit(key.range, 1, key.after, 1000000));
    benchmark::DoNotOptimize(
        outline.applyEdit(Range(key.range.location, 1), 0, key.before, 1000000));
}

// A note of about length units with a fence opened near its middle and never
// closed, and a keystroke a few lines into that fence.
struct OpenFence {
    Keystroke key;
    qsizetype maximumLength = 0;
};

OpenFence openFence(qsizetype length) {
    const QString generated = generateNote(length);
    const qsizetype fence = generated.indexOf(u"\n\n"_s, generated.size() / 2) + 2;
    // Below the fence, the code blocks' closing lines become "~~~", which
    // closes no backtick fence.
    QString below = generated.sliced(fence);
    below.replace(u"\n```\n"_s, u"\n~~~\n"_s);
    const QString note = generated.first(fence) + u"```swift\n"_s + below;
    const qsizetype location = note.indexOf(u'\n', fence + 40) + 3;
    QString after = note;
    after.insert(location, u'x');
    // The editor lets an update of a long note grow as far as the note.
    return {{note, after, Range(location, 0)}, note.size()};
}

// A note of one line of count "**".
Keystroke longMarkerLine(qsizetype count) {
    const QString note = u"**"_s.repeated(count);
    return {note, u'x' + note, Range(0, 0)};
}

// The mean of many type-and-delete pairs of one keystroke, per edit, in
// milliseconds.
double editMilliseconds(const Keystroke& key, qsizetype maximumLength, int rounds) {
    MarkdownOutline outline = *MarkdownOutline::parsePieces(
        key.before, MarkdownOutline::defaultMinimumPieceLength, neverCancel);
    const auto typeAndDeleteOnce = [&] {
        benchmark::DoNotOptimize(outline.applyEdit(key.range, 1, key.after, maximumLength));
        benchmark::DoNotOptimize(
            outline.applyEdit(Range(key.range.location, 1), 0, key.before, maximumLength));
    };
    // As in the editor, the outline's own copy of the text has its room for
    // edits where the caret is: making it, once, is not a keystroke's cost.
    outline.openRoomForEdits();
    typeAndDeleteOnce();
    return bench::meanMilliseconds(rounds, typeAndDeleteOnce) / 2;
}

// One line of "[a](b)" over about the given number of megabytes: one piece,
// as a build cuts only at line ends, and one block for each link.
QString denseLinks(qsizetype megabytes) {
    return u"[a](b)"_s.repeated(megabytes * 1024 * 1024 / 6);
}

const QString& largeNote() {
    static const QString note = generateNote(4000000);
    return note;
}

const QString& smallNote() {
    static const QString note = generateNote(10000);
    return note;
}

void BM_OutlineBuild(benchmark::State& state) {
    const int processors =
        state.range(0) > 0 ? static_cast<int>(state.range(0)) : QThread::idealThreadCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(MarkdownOutline::parsePieces(
            largeNote(), MarkdownOutline::defaultMinimumPieceLength, neverCancel, processors));
    }
    state.SetLabel(std::to_string(processors) + " processors");
}
BENCHMARK(BM_OutlineBuild)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OutlineKeystroke(benchmark::State& state) {
    const QString& note = state.range(0) == 0 ? smallNote() : largeNote();
    const Keystroke key = keystroke(note);
    MarkdownOutline outline = *MarkdownOutline::parsePieces(
        note, MarkdownOutline::defaultMinimumPieceLength, neverCancel);
    outline.openRoomForEdits();
    typeAndDelete(outline, key);
    for (auto _ : state) {
        typeAndDelete(outline, key);
    }
    state.SetLabel(state.range(0) == 0 ? "10,000 units" : "4,000,000 units");
}
BENCHMARK(BM_OutlineKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The quickest of rounds builds of the outline of text, in milliseconds.
double buildMilliseconds(const QString& text, int rounds) {
    return bench::bestMilliseconds(rounds, [&] {
        benchmark::DoNotOptimize(MarkdownOutline::parsePieces(
            text, MarkdownOutline::defaultMinimumPieceLength, neverCancel));
    });
}

// The mean of many keystrokes (a type and a delete each), in milliseconds.
double keystrokeMilliseconds(const QString& note) {
    return editMilliseconds(keystroke(note), 1000000, 500);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double small = keystrokeMilliseconds(smallNote());
    const double large = keystrokeMilliseconds(largeNote());
    bench::printScaleLine("outline-keystroke", small, large);

    const OpenFence smallFence = openFence(1 << 20);
    const OpenFence largeFence = openFence(16 << 20);
    bench::printScaleLine("outline-keystroke-open-fence",
                          editMilliseconds(smallFence.key, smallFence.maximumLength, 200),
                          editMilliseconds(largeFence.key, largeFence.maximumLength, 200));

    bench::printScaleLine("outline-edit-long-line",
                          editMilliseconds(longMarkerLine(32000), 1000000, 10),
                          editMilliseconds(longMarkerLine(128000), 1000000, 10));

    bench::printScaleLine("outline-build-dense-links", buildMilliseconds(denseLinks(1), 20),
                          buildMilliseconds(denseLinks(4), 10));
    return 0;
}
