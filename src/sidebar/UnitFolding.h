#pragma once

#include <QtGlobal>
#include <array>
#include <atomic>

namespace quillmar {

// The one UTF-16 unit a character folds to ignoring case (and diacritics when
// asked), for the characters that fold to one: a code point that never joins
// a neighbour into a grapheme cluster (standsAloneInClusters) and whose
// folding is one base character with or without marks that composes to a
// single unit of the basic plane. "É", "é" and "e" fold to "é" and "e" alone
// when diacritics are ignored; "Ж" to "ж"; an ideograph to itself. Two such
// characters fold to equal text exactly when they fold to the same unit, so
// text made of them can be compared with a folded needle a unit at a time,
// without folding it as a whole. This is what AsciiFolding is for ASCII
// needles, for needles of any script.
class UnitFolding {
public:
    // Not a character that folds to one unit (a mark, a joiner, a Hangul
    // syllable, "ß", anything beyond the basic plane, a lone surrogate).
    static constexpr char16_t none = 0xFFFF;
    // Neither, and the folding is empty: a mark whose diacritic is ignored.
    static constexpr char16_t nothing = 0xFFFE;

    // The unit codePoint folds to, or one of the values above. Thread-safe.
    static char16_t of(char32_t codePoint, bool ignoresDiacritics) {
        if (codePoint < 0x80) {
            return codePoint >= U'A' && codePoint <= U'Z' ? char16_t(codePoint + (U'a' - U'A'))
                                                          : char16_t(codePoint);
        }
        if (codePoint <= 0xFFFF) {
            if (const Block* block =
                    blocks_[ignoresDiacritics][codePoint >> 8].load(std::memory_order_acquire)) {
                return (*block)[codePoint & 0xFF];
            }
        }
        return classifiedOnce(codePoint, ignoresDiacritics);
    }

private:
    // The basic plane by blocks of 256, each classified on first use and
    // never freed: a block is published once complete, so a search reads it
    // with one load.
    using Block = std::array<char16_t, 256>;
    static std::array<std::array<std::atomic<const Block*>, 256>, 2> blocks_;

    static char16_t classifiedOnce(char32_t codePoint, bool ignoresDiacritics);
};

} // namespace quillmar
