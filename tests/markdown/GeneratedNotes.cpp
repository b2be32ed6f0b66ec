/*
 * Builds a pseudo-random Markdown note by appending whole blocks until the requested length is
 * reached. One generator, started from the seed, drives the choice of block, the words and the
 * sizes, so adding, dropping or reordering a draw changes the rest of the note.
 */
#include "GeneratedNotes.h"

#include <QRandomGenerator>
#include <QStringList>

namespace quillmar::test {

using namespace Qt::StringLiterals;

QString generatedNote(qsizetype length, quint32 seed) {
    QRandomGenerator random(seed);
    const auto pick = [&](int count) { return static_cast<int>(random.bounded(count)); };
    const QStringList words{u"alpha"_s, u"beta"_s, u"gamma"_s, u"delta"_s, u"café"_s,
                            u"note"_s,  u"x"_s,    u"long"_s,  u"中文"_s,  u"👍"_s};
    const auto word = [&] { return words[pick(words.size())]; };
    QString note;
    int definition = 0;
    // The length is checked only between blocks, so the note may run past it; zero gives an empty
    // note.
    while (note.size() < length) {
        switch (pick(9)) {
        case 0:
            note += QString(1 + pick(4), u'#') + u' ' + word() + u'\n';
            break;
        case 1:
            note += word() + u" **"_s + word() + u" *"_s + word() + u"***"_s + u" ["_s + word() +
                    u"](u) [ref"_s + QString::number(pick(8)) + u"] `c`\n"_s;
            break;
        case 2:
            note += u"- [ ] "_s + word() + u"\n  1. "_s + word() + u'\n';
            break;
        case 3: {
            note += u"```\n"_s;
            // On average one fence in six gets 200 lines and the others 1 to 4, so long blocks
            // turn up among short ones.
            const int lines = pick(6) == 0 ? 200 : 1 + pick(4);
            for (int line = 0; line < lines; ++line) {
                note += u"# not a heading | "_s + word() + u'\n';
            }
            note += u"```\n"_s;
            break;
        }
        case 4: {
            note += u"| a | b |\n|---|---|\n"_s;
            const int rows = pick(5) == 0 ? 100 : 1 + pick(3);
            for (int row = 0; row < rows; ++row) {
                note += u"| "_s + word() + u" | "_s + word() + u" |\n"_s;
            }
            break;
        }
        case 5:
            note += u"<!-- "_s + word() + u"\n# hidden\n"_s + word() + u" -->\n"_s;
            break;
        case 6:
            // Labels run from ref0 to ref7 and then start over, so they stay within the labels the
            // links pick from, and the ninth definition repeats ref0.
            note += u"[ref"_s + QString::number(definition++ % 8) + u"]: https://x.y/"_s + word() +
                    u'\n';
            break;
        case 7:
            note += u"\n"_s;
            break;
        default:
            note += u"> "_s + word() + u" ~~"_s + word() + u"~~ <b>t</b>\n"_s;
            break;
        }
    }
    return note;
}

} // namespace quillmar::test
