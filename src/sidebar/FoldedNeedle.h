#pragma once

#include "platform/core/StringCompareOptions.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quillmar {

// What a search for a needle that folds to non-ASCII text ("café", "Ελλάδα",
// "日本") needs to leave most of a text unfolded; AsciiFolding does this for
// needles that fold to ASCII.
//
// Folding ignoring case works a code point at a time (canonical
// decomposition and full case folding map each code point on its own), so
// the folding of a run of characters is made of the foldings of its code
// points, and a match of the needle holds, for each code point k of the
// needle's folding, some code point whose own folding holds k:
// - the anchors are those code points for one k, not ASCII, with the fewest
//   code points folding to it: a line without an anchor holds no match. "é"
//   anchors on every character with an acute accent, an ideograph on itself
//   and the compatibility ideographs that decompose to it;
// - a code point touches the needle when its folding shares a code point
//   with the needle's. One that does not is never part of a match.
// A code point beyond the basic plane stands for these by its second
// surrogate unit, which may take in others: they are then treated alike.
class FoldedNeedle {
public:
    // None when the options do not ignore case, or the needle's folding is
    // ASCII or holds nothing else that could anchor it.
    static std::optional<FoldedNeedle> of(const QString& needle, StringCompareOptions options);

    bool ignoresDiacritics() const { return ignoresDiacritics_; }
    bool isAnchor(char16_t unit) const { return test(anchors_, unit); }
    bool touches(char16_t unit) const { return test(touching_, unit); }
    // The needle as the units its characters fold to one by one
    // (UnitFolding); empty when its folding is not made of such characters
    // (a Hangul syllable, "ß", a mark of its own, an emoji).
    const std::u16string& units() const { return units_; }

private:
    using Bits = std::array<std::uint64_t, 65536 / 64>;
    static bool test(const Bits& bits, char16_t unit) {
        return (bits[unit >> 6] >> (unit & 63)) & 1;
    }
    static void add(Bits& bits, char32_t codePoint);

    FoldedNeedle() = default;

    bool ignoresDiacritics_ = false;
    Bits anchors_{};
    Bits touching_{};
    std::u16string units_;
};

} // namespace quillmar
