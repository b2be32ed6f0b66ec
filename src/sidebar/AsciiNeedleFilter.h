#pragma once

#include <QStringView>
#include <array>
#include <optional>
#include <vector>

namespace quillmar {

// Tells the lines that cannot hold a needle whose folding ignoring case and
// diacritics is ASCII ("python", "STRASSE NOTES") without folding them.
//
// Folding works a code point at a time (see FoldedNeedle), and a match
// covers whole characters, so a match is a run of code points each folding
// to units of the needle's folding only, or to nothing (marks), whose
// foldings together are as long as the needle's. A line without such a run
// holds no match, whatever its characters expand to ("ß" to "ss", "ﬁ" to
// "fi", "K" (Kelvin) to "k", "ſ" to "s") or whatever they join: every ASCII
// letter stands only where it, or a character folding to it, stands.
class AsciiNeedleFilter {
public:
    // foldedNeedle: the needle folded ignoring case and diacritics, ASCII.
    // None when ICU cannot tell which characters fold to ASCII, so that no
    // line is ever passed over on a guess.
    static std::optional<AsciiNeedleFilter> of(QStringView foldedNeedle);

    // Whether text holds a run of characters that could fold to the needle.
    bool mayHold(QStringView text) const;

private:
    // A code point folding to a unit the needle's folding lacks.
    static constexpr quint8 barrier = 0xFF;

    AsciiNeedleFilter() = default;

    // The length of a unit's folding as far as the unit alone tells: a unit
    // of a surrogate pair is no barrier here, the pair decides.
    quint8 unitWeight(char16_t unit) const;

    qsizetype needleLength_ = 0;
    // The fewest units a run as long as the needle's folding spans: the
    // needle's length over the most any one unit folds to.
    qsizetype shortestRun_ = 1;
    // For each folding class (code points folding alike): the length of the
    // folding when it holds only the needle's units, else barrier.
    std::vector<quint8> weights_;
    // The same for ASCII units, which most lines are made of.
    std::array<quint8, 0x80> asciiWeights_{};
};

} // namespace quillmar
