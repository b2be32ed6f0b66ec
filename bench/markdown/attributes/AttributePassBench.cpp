// Styling a generated note of about 1 MB as a whole, and restyling one edited
// paragraph of it as the editor does after a keystroke, next to the same
// paragraph in a note of 10,000 units: the paragraph's cost must not grow
// with the note.

#include "markdown/MDMarkdownParser.h"
#include "markdown/MarkdownHelper.h"
#include "markdown/attributes/MarkdownAttributePass.h"
#include "markdown/attributes/StyledMarkdownView.h"
#include "platform/text/TextFonts.h"
#include "support/BenchSummary.h"
#include "support/BenchTimer.h"
#include "textkit/QMTextStorage.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <random>

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

// Stands in for the editor's view: fixed answers for width, insets and line spacing keep geometry
// equal across note sizes, while attachments and storage are real objects that the pass fills.
class BenchView : public StyledMarkdownView {
public:
    TextStorage* textStorage() const override { return &storage; }
    std::optional<ParagraphStyle> defaultParagraphStyle() const override {
        return ParagraphStyle{.lineSpacing = 5};
    }
    bool isEditable() const override { return true; }
    double boundsWidth() const override { return 800; }
    double textContainerInsetWidth() const override { return 20; }
    std::optional<double> lineFragmentPadding() const override { return 5; }
    void replaceAttachments(const std::optional<QList<Range>>& ranges,
                            QList<MessageAttachmentPointer> made) override {
        list.replace(ranges, std::move(made));
    }
    const QHash<std::int64_t, double>& liveMediaHeights() const override { return heights; }
    QString mediaCacheKey(const QString& urlString) override { return u"/notes/"_s + urlString; }
    QList<Range> multiCursorSelectedRanges() const override { return {}; }

    // Mutable because textStorage() is const yet hands out a pointer through which the pass writes
    // attributes.
    mutable QMTextStorage storage;
    AttachmentList list;
    // Never filled here, so the pass finds no live height for any media.
    QHash<std::int64_t, double> heights;
};

// A note of about length units with every construct the pass styles.
QString generateNote(qsizetype length) {
    // The fixed seed makes every run of a build style the same note, so timings can be compared
    // between runs.
    std::mt19937 random(11);
    const auto pick = [&](int count) { return static_cast<int>(random() % count); };
    const QStringList words{u"note"_s, u"idea"_s,  u"markdown"_s, u"editor"_s, u"plan"_s,
                            u"café"_s, u"value"_s, u"line"_s,     u"world"_s,  u"draft"_s};
    const auto sentence = [&] {
        QString line;
        for (int index = 0; index < 12; ++index) {
            const QString& word = words[pick(words.size())];
            // Four of the twelve outcomes add markup, so about four words of a twelve-word
            // sentence are styled and the rest stay plain.
            switch (pick(12)) {
            case 0:
                line += u"**"_s + word + u"** "_s;
                break;
            case 1:
                line += u'*' + word + u"* "_s;
                break;
            case 2:
                line += u'`' + word + u"` "_s;
                break;
            case 3:
                line += u"~~"_s + word + u"~~ "_s;
                break;
            default:
                line += word + u' ';
            }
        }
        return line + u"[link](https://example.org/a) and [[Other note]].\n"_s;
    };
    QString note;
    note.reserve(length + 1024);
    // The size is checked only between sections, so the note ends with a complete one and may run
    // past the length asked for; the reserve leaves room for that.
    while (note.size() < length) {
        // The number is the note's size before this section is added, so it grows from heading to
        // heading, starting with "Section 0".
        note +=
            QString(1 + pick(3), u'#') + u" Section "_s + QString::number(note.size()) + u"\n\n"_s;
        note += sentence() + sentence() + u'\n';
        note += u"- "_s + sentence() + u"- [ ] "_s + sentence() + u"- [x] "_s + sentence() + u'\n';
        note += u"| a | b |\n|---|---|\n| 1 | 2 |\n\n"_s;
        note += u"```swift\nlet value = compute(42) // answer\nprint(\"done\")\n```\n\n"_s;
        if (pick(4) == 0) {
            note += u"![figure|320](images/figure.png)\n\n---\n\n"_s;
        }
    }
    return note;
}

QList<MDToken> tokenize(const QString& text) {
    MDMarkdownParser parser;
    parser.setContent(text);
    QList<MDToken> tokens;
    // The parser keeps its place between calls, and an empty result ends the loop. Blocks come in
    // text order, and their tokens are joined into one flat list.
    while (const auto block = parser.parseNextBlock(0, true)) {
        tokens.append(block->tokens);
    }
    return tokens;
}

struct StyledNote {
    explicit StyledNote(qsizetype length)
        : text(generateNote(length))
        , tokens(tokenize(text))
        , headerBlocks(MarkdownHelper::makeHeaderBlocks(
              tokens, text, [](const QString&, const MDToken&) { return false; })) {
        baseFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        baseFont.setPointSizeF(13);
        hiddenFont = zeroWidthFont(baseFont);
        // The storage starts with the bare text and no attributes. Both fonts must be set by now,
        // as styleWhole() passes them on; the paragraph is later restyled in a note that is
        // already styled.
        view.storage.setAttributedString(AttributedString(text, Attributes()));
        styleWhole();
        // The first line of text of the section after the middle of the
        // note, with the tokens that start in it.
        const qsizetype heading = text.indexOf(u" Section "_s, text.size() / 2);
        // Steps over the blank line below the heading: for "# Section 5210", a newline, a newline
        // and "note idea", start is the "n" of "note". The range then runs through the next
        // newline, which makes it exactly one generated sentence.
        const qsizetype start = text.indexOf(u"\n\n"_s, heading) + 2;
        paragraph = Range::fromBounds(start, text.indexOf(u'\n', start) + 1);
        // This walk over every token happens once, during construction, so its cost, which grows
        // with the note, stays out of the timed restyle.
        for (const MDToken& token : tokens) {
            if (paragraph.containsLocation(token.range().location)) {
                paragraphTokens.append(token);
            }
        }
    }

    void styleWhole() {
        MarkdownAttributePass::applyAttributes(tokens, view, baseFont, hiddenFont, QList<Range>{},
                                               false, headerBlocks, {}, std::nullopt);
    }
    void styleParagraph() {
        // Unlike the whole pass, this one gets only the paragraph's tokens, an empty selection at
        // its start and the paragraph as the range to style. The header blocks are still those of
        // the whole note, so any work done for each of them would show in the large note's time.
        MarkdownAttributePass::applyAttributes(paragraphTokens, view, baseFont, hiddenFont,
                                               QList<Range>{Range(paragraph.location, 0)}, false,
                                               headerBlocks, {}, QList<Range>{paragraph});
    }

    // The order of these three matters: members are initialized as declared, tokens is made from
    // text, and headerBlocks from both.
    QString text;
    QList<MDToken> tokens;
    QList<MDHeaderBlock> headerBlocks;
    QFont baseFont;
    QFont hiddenFont;
    BenchView view;
    Range paragraph;
    QList<MDToken> paragraphTokens;
};

constexpr qsizetype largeNote = 1'000'000;
constexpr qsizetype smallNote = 10'000;

// The first call builds and styles both notes, whichever is asked for, so callers fetch theirs
// before timing starts. It needs the GUI application to exist, because the constructor asks for a
// system font. Any length other than largeNote gives the small note.
StyledNote& note(qsizetype length) {
    static StyledNote large(largeNote);
    static StyledNote small(smallNote);
    return length == largeNote ? large : small;
}

void BM_WholeNote(benchmark::State& state) {
    StyledNote& styled = note(largeNote);
    for (auto _ : state) {
        // Each round styles over the result of the one before, so this times a repeated full pass,
        // not the first one on bare text.
        styled.styleWhole();
    }
    state.counters["units"] = static_cast<double>(styled.text.size());
    state.counters["tokens"] = static_cast<double>(styled.tokens.size());
}
BENCHMARK(BM_WholeNote)->Unit(benchmark::kMillisecond);

void BM_EditedParagraph(benchmark::State& state) {
    StyledNote& styled = note(state.range(0));
    for (auto _ : state) {
        styled.styleParagraph();
    }
    state.counters["tokens"] = static_cast<double>(styled.paragraphTokens.size());
}
BENCHMARK(BM_EditedParagraph)->Arg(smallNote)->Arg(largeNote)->Unit(benchmark::kMicrosecond);

// The mean time of one restyle of the edited paragraph, in milliseconds.
double paragraphMilliseconds(qsizetype length) {
    StyledNote& styled = note(length);
    return bench::meanMilliseconds(200, [&] { styled.styleParagraph(); });
}

} // namespace

int main(int argc, char** argv) {
    // Fonts need a GUI application; the benchmark draws nothing.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Must come before the application is constructed, which is when Qt picks its platform
        // plugin. A value already set in the environment is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The notes differ in length a hundredfold, so a cost that grew linearly with the note would
    // push large / small towards 100, while a cost tied to the paragraph keeps it near 1. The two
    // paragraphs are different random sentences, so it need not be exactly 1.
    const double small = paragraphMilliseconds(smallNote);
    const double large = paragraphMilliseconds(largeNote);
    bench::printScaleLine("attribute_pass_paragraph", small, large);
    return 0;
}
