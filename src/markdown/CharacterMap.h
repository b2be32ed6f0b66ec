#pragma once

#include <QStringView>
#include <cstdint>
#include <vector>

namespace quillmar {

// Which UTF-16 units of a text start a user-perceived character (an extended
// grapheme cluster; CRLF is one character), found once per text so that the
// tokenizer steps from character to character without searching for
// boundaries. Asking ICU about every unit is the slow part of tokenizing, and
// almost all markdown is made of characters that stand alone, so only the
// stretches around the others go to ICU (forEachMultiUnitGraphemeCluster()).
class CharacterMap {
public:
    CharacterMap() = default;
    explicit CharacterMap(QStringView text);

    // Whether the unit at index starts a character. The end of the text and
    // anything past it count as starts.
    bool startsCharacter(qsizetype index) const {
        if (continuations_.empty()) {
            return true;
        }
        const auto unit = static_cast<std::size_t>(index);
        return unit >= size_ || ((continuations_[unit >> 6] >> (unit & 63)) & 1U) == 0;
    }

private:
    // One bit per unit, set where a unit continues the character before it;
    // empty when every unit starts a character.
    std::vector<std::uint64_t> continuations_;
    std::size_t size_ = 0; // units of the text
};

} // namespace quillmar
