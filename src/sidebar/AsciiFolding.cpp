/*
 * Answers for the code points whose class the header's inline lookup does not find ready. A
 * basic-plane code point gets its whole block of 256 classified under a lock and published, so
 * later lookups in that block need no lock; a supplementary one is remembered in a table of the
 * calling thread.
 */
#include "sidebar/AsciiFolding.h"

#include "platform/core/FoldedText.h"
#include "platform/core/TextBoundaries.h"

#include <QHash>
#include <mutex>
#include <unicode/uchar.h>

namespace quillmar {

namespace {

quint8 classify(char32_t codePoint) {
    if (codePoint >= U'A' && codePoint <= U'Z') {
        return quint8(codePoint + (U'a' - U'A'));
    }
    if (codePoint < 0x80) {
        return quint8(codePoint);
    }
    if (QChar::isSurrogate(codePoint)) {
        return AsciiFolding::complex;
    }
    const QString text = QString::fromUcs4(&codePoint, 1);
    const QString folded = comparisonKey(text, StringCompareOption::CaseInsensitive |
                                                   StringCompareOption::DiacriticInsensitive);
    const bool holdsAscii = std::any_of(folded.cbegin(), folded.cend(),
                                        [](QChar unit) { return unit.unicode() < 0x80; });
    const auto property = u_getIntPropertyValue(UChar32(codePoint), UCHAR_GRAPHEME_CLUSTER_BREAK);
    // Comes before the one-unit case, since a mark joins its neighbour whatever it folds to. An
    // empty folding counts as holding no ASCII, so a mark that folds away is joinsBefore, not
    // complex.
    if (property == U_GCB_EXTEND || property == U_GCB_ZWJ || property == U_GCB_SPACING_MARK) {
        return holdsAscii ? AsciiFolding::complex : AsciiFolding::joinsBefore;
    }
    if (holdsAscii && folded.size() == 1 && text.size() == 1 &&
        standsAloneInClusters(text[0].unicode())) {
        return quint8(folded[0].unicode());
    }
    if (holdsAscii || folded.isEmpty()) {
        return AsciiFolding::complex;
    }
    return property == U_GCB_PREPEND ? AsciiFolding::joinsAfter : AsciiFolding::inert;
}

} // namespace

std::array<std::atomic<const AsciiFolding::Block*>, 256> AsciiFolding::blocks_{};

quint8 AsciiFolding::classifiedOnce(char32_t codePoint) {
    if (codePoint > 0xFFFF) {
        thread_local QHash<char32_t, quint8> classes;
        auto found = classes.constFind(codePoint);
        if (found == classes.cend()) {
            found = classes.insert(codePoint, classify(codePoint));
        }
        return *found;
    }
    static std::mutex classifying;
    const std::lock_guard lock(classifying);
    const std::size_t index = codePoint >> 8;
    // Relaxed is enough because blocks are stored only under this lock; a thread that waited for
    // it finds the finished block and builds no second one.
    const Block* block = blocks_[index].load(std::memory_order_relaxed);
    if (!block) {
        auto* made = new Block;
        for (std::size_t offset = 0; offset < made->size(); ++offset) {
            (*made)[offset] = classify(char32_t((index << 8) | offset));
        }
        // Pairs with the acquire load in of(): whoever sees the pointer sees all 256 entries.
        blocks_[index].store(made, std::memory_order_release);
        block = made;
    }
    return (*block)[codePoint & 0xFF];
}

} // namespace quillmar
