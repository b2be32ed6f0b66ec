#pragma once

#include <QtGlobal>
#include <array>
#include <atomic>

namespace quillmar {

// What a character can be in a match of an ASCII needle under case- and
// diacritic-insensitive folding. Most non-ASCII text of notes is letters with
// accents, which fold to one ASCII letter, and scripts, symbols and emoji
// whose folding holds no ASCII at all and which never join an ASCII
// neighbour: text made only of such characters is searched unit for unit,
// without folding it as a whole.
class AsciiFolding {
public:
    // Stands as a character of its own or joins only units like it (Hangul
    // jamo, flags, emoji sequences), and folds to something without ASCII:
    // no match of an ASCII needle takes it in.
    static constexpr quint8 inert = 0x80;
    // Joins the character before it (a mark, a joiner, an emoji modifier)
    // and folds to no ASCII: harmless after an inert character only.
    static constexpr quint8 joinsBefore = 0x81;
    // Joins the character after it (a prepended concatenation mark) and folds
    // to no ASCII: harmless before an inert character only.
    static constexpr quint8 joinsAfter = 0x82;
    // Folds to ASCII other than one unit for one, or to nothing: only the
    // folding of the whole text tells. Also each half of a surrogate pair
    // taken alone.
    static constexpr quint8 complex = 0xFF;

    // The ASCII unit a code point folds to, standing alone (below 0x80; ASCII
    // letters fold to lower case), or one of the classes above. Thread-safe.
    static quint8 of(char32_t codePoint) {
        if (codePoint < 0x80) {
            return codePoint >= U'A' && codePoint <= U'Z' ? quint8(codePoint + (U'a' - U'A'))
                                                          : quint8(codePoint);
        }
        if (codePoint <= 0xFFFF) {
            if (const Block* block = blocks_[codePoint >> 8].load(std::memory_order_acquire)) {
                return (*block)[codePoint & 0xFF];
            }
        }
        return classifiedOnce(codePoint);
    }

private:
    // The basic plane by blocks of 256, each classified on first use and
    // never freed: a block is published once complete, so a search reads
    // it with one load.
    using Block = std::array<quint8, 256>;
    static std::array<std::atomic<const Block*>, 256> blocks_;

    static quint8 classifiedOnce(char32_t codePoint);
};

} // namespace quillmar
