// The sidebar's content search over a generated source of 10,000 notes
// (about 100 MB in 500 folders), for ASCII words and phrases, an accented
// word and a regular expression, against ripgrep searching the same folder
// with the same rules: ignoring case, a fixed string for the words. Like
// notes written in most languages, more than half of the lines hold accented
// words, CJK, Hangul, Cyrillic, German words with "ß" or emoji.
#include "sidebar/NoteSearchSession.h"
#include "support/BenchSummary.h"
#include "support/BenchTimer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <limits>
#include <random>

namespace {

using namespace quillmar;

constexpr int folderCount = 500;
constexpr int notesPerFolder = 20; // 10,000 notes
constexpr int noteSize = 10'000;   // bytes, about 100 MB in all
const QByteArray word = "lanternfish";
// Accented as some lines of the notes are ("café", "été", "Ελλάδα"), so its
// accent does not single those lines out.
const QByteArray accentedWord = "r\xc3\xa9sum\xc3\xa9";      // résumé
const QByteArray accentedWordUpper = "R\xc3\x89SUM\xc3\x89"; // RÉSUMÉ
// Dates written as "2024-05-17" in a few notes.
const QString datePattern = QStringLiteral("\\b20[0-9]{2}-[01][0-9]-[0-3][0-9]\\b");
// ASCII queries as they are typed, each written into some notes in its own
// case and in another; no accented or other-script word folds to one.
const std::vector<QByteArray> phrases = {"zyzzyva", "cafe notes", "python", "STRASSE NOTES"};
const std::vector<QByteArray> phrasesAsWritten = {"Zyzzyva", "Cafe notes", "Python",
                                                  "Strasse Notes"};

// Pseudo-words of 2 to 9 letters, a heading now and then, a list item now
// and then, and on three lines of five one to three words of other scripts
// or emoji; the words, phrases and a date are sprinkled into some notes, so
// that each search reports up to a few thousand matches (below the search's
// limit of 10,000, which would end it early). No other word folds to a
// searched one, so both tools find the same matches.
struct Source {
    QTemporaryDir directory;
    qint64 bytes = 0;

    Source() {
        std::mt19937 random(2024);
        const auto pick = [&](unsigned bound) { return random() % bound; };
        std::vector<QByteArray> vocabulary;
        for (int index = 0; index < 3'000; ++index) {
            QByteArray made;
            const unsigned length = 2 + pick(8);
            for (unsigned letter = 0; letter < length; ++letter) {
                made += char('a' + pick(26));
            }
            vocabulary.push_back(made);
        }
        const std::vector<QByteArray> otherScripts = {
            "caf\xc3\xa9",       // café
            "na\xc3\xafve",      // naïve
            "\xc3\xa9t\xc3\xa9", // été
            "M\xc3\xbcller",     // Müller
            "ni\xc3\xb1o",       // niño
            "fran\xc3\xa7"
            "ais",                                                          // français
            "S\xc3\xa3o",                                                   // São
            "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",                         // 日本語
            "\xe6\x9d\xb1\xe4\xba\xac\xe3\x81\xae\xe5\xa4\xa9\xe6\xb0\x97", // 東京の天気
            "\xe4\xb8\xad\xe6\x96\x87",                                     // 中文
            "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4",                         // 한국어
            "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",             // Привет
            "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1",             // Ελλάδα
            "\xf0\x9f\x91\x8d",                                             // 👍
            "\xf0\x9f\x8e\x89",                                             // 🎉
            "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb",                 // 👩‍💻
            "Stra\u00dfe",                                                  // Straße
            "gro\u00df",                                                    // groß
        };
        for (int folder = 0; folder < folderCount; ++folder) {
            const QString folderPath =
                directory.filePath(QStringLiteral("Area %1/Topic %2").arg(folder / 25).arg(folder));
            QDir().mkpath(folderPath);
            for (int note = 0; note < notesPerFolder; ++note) {
                const bool hasWord = pick(4) == 0;
                const bool hasDate = pick(5) == 0;
                const bool hasAccentedWord = pick(4) == 0;
                const bool hasPhrases = pick(8) == 0;
                QByteArray text;
                text.reserve(noteSize + 200);
                while (text.size() < noteSize) {
                    const unsigned kind = pick(10);
                    text += kind == 0 ? "## " : kind == 1 ? "- " : "";
                    const unsigned words = 4 + pick(14);
                    // Where this line's other-script words go, if it has any.
                    const unsigned otherScriptWords = pick(5) < 3 ? 1 + pick(3) : 0;
                    const unsigned firstOtherScript = pick(words);
                    for (unsigned index = 0; index < words; ++index) {
                        if (index >= firstOtherScript &&
                            index < firstOtherScript + otherScriptWords) {
                            text += otherScripts[pick(unsigned(otherScripts.size()))];
                            text += ' ';
                        }
                        const unsigned roll = pick(1'000);
                        if (hasWord && roll < 2) {
                            text += roll == 0 ? word : word.toUpper();
                        } else if (hasAccentedWord && (roll == 3 || roll == 4)) {
                            text += roll == 3 ? accentedWord : accentedWordUpper;
                        } else if (hasPhrases && roll >= 5 && roll < 5 + 2 * phrases.size()) {
                            const std::size_t phrase = (roll - 5) / 2;
                            text += roll % 2 == 0 ? phrases[phrase] : phrasesAsWritten[phrase];
                        } else if (hasDate && roll == 2) {
                            text += "2024-0" + QByteArray::number(1 + pick(9)) + "-1" +
                                    QByteArray::number(pick(10));
                        } else {
                            text += vocabulary[pick(unsigned(vocabulary.size()))];
                        }
                        text += ' ';
                    }
                    text += '\n';
                }
                QFile file(folderPath + QStringLiteral("/Note %1.md").arg(note));
                if (file.open(QIODevice::WriteOnly)) {
                    bytes += file.write(text);
                }
            }
        }
    }
};

Source& source() {
    static Source instance;
    return instance;
}

// One whole search, from start to the final snapshot on the main thread.
qsizetype runSearch(NoteSearchSession& session, const NoteSearchQuery& query) {
    QEventLoop loop;
    qsizetype matches = -1;
    session.start(
        query,
        {NoteSearchRoot{QStringLiteral("source"), QUrl::fromLocalFile(source().directory.path())}},
        [&](const NoteSearchSnapshot& snapshot) {
            if (snapshot.isComplete) {
                matches = snapshot.limitHit ? -1 : snapshot.totalMatchCount();
                loop.quit();
            }
        });
    loop.exec();
    return matches;
}

// ripgrep's matches, printed with line numbers as a search tool shows them.
qsizetype runRipgrep(const QStringList& arguments) {
    QProcess rg;
    rg.start(QStringLiteral("rg"),
             QStringList{QStringLiteral("--no-config"), QStringLiteral("--line-number"),
                         QStringLiteral("--only-matching"), QStringLiteral("--ignore-case")} +
                 arguments + QStringList{QStringLiteral("--"), source().directory.path()});
    if (!rg.waitForFinished(120'000)) {
        return -1;
    }
    return rg.readAllStandardOutput().count('\n');
}

void searchWith(benchmark::State& state, const NoteSearchQuery& query,
                const QStringList& rgArguments, bool useRipgrep) {
    NoteSearchSession session;
    qsizetype expected = runRipgrep(rgArguments);
    for (auto _ : state) {
        const qsizetype found = useRipgrep ? runRipgrep(rgArguments) : runSearch(session, query);
        if (found != expected || found <= 0) {
            state.SkipWithError("the searches found different matches");
            break;
        }
    }
    state.counters["matches"] = double(expected);
    state.SetBytesProcessed(state.iterations() * source().bytes);
}

NoteSearchQuery wordQuery() {
    return *NoteSearchQuery::make(QString::fromLatin1(word), {});
}
NoteSearchQuery accentedWordQuery() {
    return *NoteSearchQuery::make(QString::fromUtf8(accentedWord), {});
}
NoteSearchQuery regexQuery() {
    return *NoteSearchQuery::make(datePattern, NoteSearchOptions{false, false, true});
}
const QStringList wordArguments = {QStringLiteral("--fixed-strings"), QString::fromLatin1(word)};
const QStringList accentedWordArguments = {QStringLiteral("--fixed-strings"),
                                           QString::fromUtf8(accentedWord)};
const QStringList regexArguments = {datePattern};

void searchWord(benchmark::State& state) {
    searchWith(state, wordQuery(), wordArguments, false);
}
void ripgrepWord(benchmark::State& state) {
    searchWith(state, wordQuery(), wordArguments, true);
}
void searchAccentedWord(benchmark::State& state) {
    searchWith(state, accentedWordQuery(), accentedWordArguments, false);
}
void ripgrepAccentedWord(benchmark::State& state) {
    searchWith(state, accentedWordQuery(), accentedWordArguments, true);
}
void searchRegex(benchmark::State& state) {
    searchWith(state, regexQuery(), regexArguments, false);
}
void ripgrepRegex(benchmark::State& state) {
    searchWith(state, regexQuery(), regexArguments, true);
}

BENCHMARK(searchWord)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(ripgrepWord)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(searchAccentedWord)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(ripgrepAccentedWord)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(searchRegex)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(ripgrepRegex)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The two searches take turns and each keeps its quickest run, so that a
// busy moment of the machine weighs on neither. Searches that find different
// matches are not compared.
void printComparison(const std::string& name, const NoteSearchQuery& query,
                     const QStringList& rgArguments) {
    NoteSearchSession session;
    const qsizetype expected = runRipgrep(rgArguments);
    const qsizetype found = runSearch(session, query);
    if (found != expected || found <= 0) {
        std::fprintf(stderr, "%s: the searches found %lld and %lld matches\n", name.c_str(),
                     static_cast<long long>(found), static_cast<long long>(expected));
        return;
    }
    double ours = std::numeric_limits<double>::infinity();
    double ripgrep = std::numeric_limits<double>::infinity();
    for (int round = 0; round < 7; ++round) {
        ours = std::min(ours, bench::bestMilliseconds(1, [&] { runSearch(session, query); }));
        ripgrep = std::min(ripgrep, bench::bestMilliseconds(1, [&] { runRipgrep(rgArguments); }));
    }
    bench::printCompareLine(name, ours, "rg", ripgrep);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    source();

    benchmark::Initialize(&argc, argv);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The words and phrases have summary lines; the expression's numbers are
    // in the table above.
    printComparison("search", wordQuery(), wordArguments);
    printComparison("search-accented", accentedWordQuery(), accentedWordArguments);
    for (const QByteArray& phrase : phrases) {
        const QString text = QString::fromLatin1(phrase);
        printComparison("search-" + phrase.toLower().replace(' ', '-').toStdString(),
                        *NoteSearchQuery::make(text, {}),
                        {QStringLiteral("--fixed-strings"), text});
    }
    return 0;
}
