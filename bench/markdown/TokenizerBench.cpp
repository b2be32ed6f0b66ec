// Tokenizing speed on generated notes of 1, 4 and 16 MB, next to md4c parsing
// the same text (tables and strikethrough on, callbacks that do nothing).
// Ours includes finding the text's characters and building the list of every
// token; both start from the text in the form they read (UTF-16 for us, UTF-8
// for md4c). The scale lines compare the time per megabyte of 1 MB and 16 MB
// of text, which must be about the same: for notes, and for one-line texts
// that are nothing but tokens (emphasis, links), whose token lists are several
// times the size of the text.

#include "markdown/MDMarkdownParser.h"
#include "support/BenchSummary.h"
#include "support/BenchTimer.h"

#include <QByteArray>
#include <QString>
#include <benchmark/benchmark.h>
#include <map>
#include <md4c.h>
#include <random>

using namespace quillmar;

namespace {

constexpr qsizetype megabyte = 1024 * 1024;

// A note of about the given size in UTF-8 bytes, made of the constructs that
// notes are made of: headings, paragraphs with emphasis, links and code,
// lists and checklists, quotes, tables and fenced code, with some accented
// words and emoji.
QByteArray generateNote(qsizetype bytes) {
    std::mt19937 random(42);
    const auto pick = [&](int count) { return static_cast<int>(random() % count); };
    const char* words[] = {"note", "idea",  "markdown", "editor", "plan",  "list",  "table",
                           "café", "naïve", "data",     "text",   "quick", "brown", "over",
                           "lazy", "token", "parser",   "line",   "value", "world"};
    const auto word = [&] { return QByteArray(words[pick(20)]); };
    const auto sentence = [&] {
        QByteArray line;
        const int length = 6 + pick(10);
        for (int index = 0; index < length; ++index) {
            if (index > 0) {
                line += ' ';
            }
            switch (pick(14)) {
            case 0:
                line += "**" + word() + ' ' + word() + "**";
                break;
            case 1:
                line += '*' + word() + '*';
                break;
            case 2:
                line += '`' + word() + "()`";
                break;
            case 3:
                line += '[' + word() + "](https://example.org/" + word() + ')';
                break;
            case 4:
                line += "~~" + word() + "~~";
                break;
            case 5:
                line += "[[" + word() + ' ' + word() + "]]";
                break;
            case 6:
                line += "https://example.com/" + word();
                break;
            case 7:
                line += pick(4) == 0 ? "👍" : "_" + word() + "_";
                break;
            default:
                line += word();
                break;
            }
        }
        return line + ".\n";
    };
    QByteArray note;
    note.reserve(bytes + 4096);
    while (note.size() < bytes) {
        note += QByteArray(1 + pick(3), '#') + ' ' + word() + ' ' + word() + "\n\n";
        for (int paragraph = 0; paragraph < 2; ++paragraph) {
            note += sentence() + sentence() + '\n';
        }
        for (int item = 0; item < 4; ++item) {
            note += pick(2) == 0 ? "- [ ] " : "- ";
            note += sentence();
        }
        note += "1. " + sentence() + "2. " + sentence() + '\n';
        note += "> " + sentence() + '\n';
        note += "| name | value | note |\n|:---|---:|---|\n";
        for (int row = 0; row < 4; ++row) {
            note += "| " + word() + " | " + QByteArray::number(pick(1000)) + " | " + word() + " *" +
                    word() + "* |\n";
        }
        note += "\n```cpp\nint main() {\n    return 0; // " + word() + "\n}\n```\n\n";
    }
    return note;
}

// One line of about the given size made of a construct repeated.
QByteArray repeatedConstruct(const QByteArray& construct, qsizetype bytes) {
    return construct.repeated(bytes / construct.size());
}

struct Note {
    QByteArray utf8;
    QString text;
};

enum class Input { note, emphasis, links };

const Note& note(qsizetype megabytes, Input input = Input::note) {
    static std::map<std::pair<Input, qsizetype>, Note> notes;
    const auto key = std::pair(input, megabytes);
    auto found = notes.find(key);
    if (found == notes.end()) {
        const qsizetype bytes = megabytes * megabyte;
        QByteArray utf8 = input == Input::note       ? generateNote(bytes)
                          : input == Input::emphasis ? repeatedConstruct("*a*", bytes)
                                                     : repeatedConstruct("[a](b)", bytes);
        QString text = QString::fromUtf8(utf8);
        found = notes.emplace(key, Note{std::move(utf8), std::move(text)}).first;
    }
    return found->second;
}

// One parser tokenizes again and again, as a view that renders its text anew
// on each change keeps one.
qsizetype tokenizeOurs(MDMarkdownParser& parser, const QString& text) {
    parser.setContent(text);
    return parser.tokenizeAll().size();
}

int ignoreBlock(MD_BLOCKTYPE, void*, void*) {
    return 0;
}
int ignoreSpan(MD_SPANTYPE, void*, void*) {
    return 0;
}
int ignoreText(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) {
    return 0;
}

int parseMd4c(const QByteArray& utf8) {
    MD_PARSER parser{};
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH;
    parser.enter_block = ignoreBlock;
    parser.leave_block = ignoreBlock;
    parser.enter_span = ignoreSpan;
    parser.leave_span = ignoreSpan;
    parser.text = ignoreText;
    return md_parse(utf8.constData(), static_cast<MD_SIZE>(utf8.size()), &parser, nullptr);
}

void BM_Tokenizer(benchmark::State& state) {
    const Note& input = note(state.range(0));
    MDMarkdownParser parser;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tokenizeOurs(parser, input.text));
    }
    state.SetBytesProcessed(state.iterations() * input.utf8.size());
}
BENCHMARK(BM_Tokenizer)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_TokenizerDense(benchmark::State& state) {
    const Note& input = note(state.range(1), Input(state.range(0)));
    MDMarkdownParser parser;
    qsizetype tokens = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tokens = tokenizeOurs(parser, input.text));
    }
    state.counters["tokens"] = double(tokens);
    state.SetBytesProcessed(state.iterations() * input.utf8.size());
}
BENCHMARK(BM_TokenizerDense)
    ->ArgNames({"input", "mb"})
    ->ArgsProduct({{int(Input::emphasis), int(Input::links)}, {1, 4, 16}})
    ->Unit(benchmark::kMillisecond);

void BM_Md4c(benchmark::State& state) {
    const Note& input = note(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseMd4c(input.utf8));
    }
    state.SetBytesProcessed(state.iterations() * input.utf8.size());
}
BENCHMARK(BM_Md4c)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Note& small = note(1);
    const Note& large = note(16);
    MDMarkdownParser parser;
    const double ours = bench::bestMilliseconds(
        5, [&] { benchmark::DoNotOptimize(tokenizeOurs(parser, large.text)); });
    const double md4c =
        bench::bestMilliseconds(5, [&] { benchmark::DoNotOptimize(parseMd4c(large.utf8)); });
    bench::printCompareLine("tokenizer", ours, "md4c", md4c);
    // The time per megabyte of 1 MB and of 16 MB of text: the same when
    // tokenizing is linear in the text's size.
    const auto perMegabyte = [](const Note& input, int rounds) {
        MDMarkdownParser parser;
        const double milliseconds = bench::bestMilliseconds(
            rounds, [&] { benchmark::DoNotOptimize(tokenizeOurs(parser, input.text)); });
        return milliseconds * double(megabyte) / double(input.utf8.size());
    };
    bench::printScaleLine("tokenizer-mbps", perMegabyte(small, 20),
                          ours * double(megabyte) / double(large.utf8.size()));
    bench::printScaleLine("tokenizer-mbps-dense-emphasis",
                          perMegabyte(note(1, Input::emphasis), 20),
                          perMegabyte(note(16, Input::emphasis), 5));
    bench::printScaleLine("tokenizer-mbps-dense-links", perMegabyte(note(1, Input::links), 20),
                          perMegabyte(note(16, Input::links), 5));
    return 0;
}
