#include "markdown/CharacterMap.h"

#include "platform/core/TextBoundaries.h"

namespace quillmar {

CharacterMap::CharacterMap(QStringView text)
    : size_(static_cast<std::size_t>(text.size())) {
    forEachMultiUnitGraphemeCluster(text, [&](qsizetype start, qsizetype end) {
        if (continuations_.empty()) {
            // Sized once: growing a map of a long text would copy it into
            // fresh memory again and again.
            continuations_.assign((size_ + 63) / 64, 0);
        }
        for (auto unit = static_cast<std::size_t>(start) + 1; unit < std::size_t(end); ++unit) {
            continuations_[unit >> 6] |= std::uint64_t{1} << (unit & 63);
        }
    });
}

} // namespace quillmar
