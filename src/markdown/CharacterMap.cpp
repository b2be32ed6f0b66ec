#include "markdown/CharacterMap.h"

#include "platform/core/TextBoundaries.h"

#include <unicode/uchar.h>

namespace quillmar {

namespace {

// Complex code points closer than this are handed to ICU in one stretch. A call
// costs about as much as ICU's walk over a dozen units, so stretches are kept
// short and only near neighbours are merged.
constexpr qsizetype mergeDistance = 8;

// Whether a unit is a code point that never joins a neighbour into one
// character (see the class comment). Surrogates are never counted as such.
bool standsAlone(char16_t unit) {
    if (unit < 0x80) {
        return true;
    }
    if (QChar::isSurrogate(unit)) {
        return false;
    }
    const auto property = u_getIntPropertyValue(unit, UCHAR_GRAPHEME_CLUSTER_BREAK);
    if (property == U_GCB_CONTROL || property == U_GCB_CR || property == U_GCB_LF) {
        return true;
    }
    return property == U_GCB_OTHER && !u_hasBinaryProperty(unit, UCHAR_EXTENDED_PICTOGRAPHIC);
}

} // namespace

CharacterMap::CharacterMap(QStringView text) {
    const qsizetype length = text.size();
    const char16_t* units = text.utf16();
    qsizetype index = 0;
    while (index < length) {
        const char16_t unit = units[index];
        if (unit < 0x80) {
            if (unit == u'\n' && index > 0 && units[index - 1] == u'\r') {
                markContinuation(index);
            }
            ++index;
            continue;
        }
        if (standsAlone(unit)) {
            ++index;
            continue;
        }
        // A complex stretch: it starts at the unit before (which may be the
        // base of a mark) and runs until two standing-alone units follow the
        // last complex one, where a boundary is certain.
        const qsizetype start = index > 0 ? index - 1 : 0;
        qsizetype lastComplex = index;
        qsizetype probe = index + 1;
        while (probe < length && probe - lastComplex <= mergeDistance) {
            if (!standsAlone(units[probe])) {
                lastComplex = probe;
            }
            ++probe;
        }
        qsizetype end = std::min(lastComplex + 2, length);
        if (end < length && units[end - 1] == u'\r' && units[end] == u'\n') {
            ++end;
        }
        markSegment(text, start, end);
        index = end;
    }
}

void CharacterMap::markContinuation(qsizetype index) {
    if (continuations_.empty()) {
        // Sized lazily, on the first unit that continues a character.
        continuations_.assign(static_cast<std::size_t>(index / 64 + 1), 0);
    }
    const auto unit = static_cast<std::size_t>(index);
    if ((unit >> 6) >= continuations_.size()) {
        continuations_.resize((unit >> 6) + 1, 0);
    }
    continuations_[unit >> 6] |= std::uint64_t{1} << (unit & 63);
    size_ = std::max(size_, unit + 1);
}

void CharacterMap::markSegment(QStringView text, qsizetype start, qsizetype end) {
    const std::vector<qsizetype> boundaries =
        graphemeClusterBoundaries(text.mid(start, end - start));
    std::size_t next = 0;
    for (qsizetype offset = 1; offset < end - start; ++offset) {
        while (next < boundaries.size() && boundaries[next] < offset) {
            ++next;
        }
        if (next >= boundaries.size() || boundaries[next] != offset) {
            markContinuation(start + offset);
        }
    }
}

} // namespace quillmar
