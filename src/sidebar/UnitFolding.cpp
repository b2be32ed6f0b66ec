/*
 * Works out which single UTF-16 unit a character folds to and remembers the answer. Characters of
 * the basic plane are classified 256 at a time into blocks that all threads share, while those
 * beyond it go into a hash of each thread's own. Both caches are kept apart by whether diacritics
 * are ignored.
 */
#include "sidebar/UnitFolding.h"

#include "platform/core/FoldedText.h"
#include "platform/core/TextBoundaries.h"

#include <QHash>
#include <QString>
#include <algorithm>
#include <mutex>
#include <unicode/uchar.h>

namespace quillmar {

namespace {

StringCompareOptions foldingOptions(bool ignoresDiacritics) {
    return ignoresDiacritics
               ? StringCompareOption::CaseInsensitive | StringCompareOption::DiacriticInsensitive
               : StringCompareOptions(StringCompareOption::CaseInsensitive);
}

char16_t classify(char32_t codePoint, bool ignoresDiacritics) {
    // of answers these without the table, so it never comes back to classifiedOnce, whose mutex
    // may be held here.
    if (codePoint < 0x80) {
        return UnitFolding::of(codePoint, ignoresDiacritics);
    }
    if (QChar::isSurrogate(codePoint)) {
        return UnitFolding::none;
    }
    const QString text = QString::fromUcs4(&codePoint, 1);
    const StringCompareOptions options = foldingOptions(ignoresDiacritics);
    // Decomposed: a base character and its marks, in canonical order.
    const QList<uint> folded = comparisonKey(text, options).toUcs4();
    // Tested before the plane, so an ignored mark beyond 0xFFFF gives nothing, not none.
    if (folded.isEmpty()) {
        return UnitFolding::nothing;
    }
    if (codePoint > 0xFFFF || !standsAloneInClusters(char16_t(codePoint)) ||
        u_getCombiningClass(UChar32(folded.first())) != 0 ||
        std::any_of(folded.cbegin() + 1, folded.cend(),
                    [](uint part) { return u_getCombiningClass(UChar32(part)) == 0; })) {
        return UnitFolding::none;
    }
    const QString composed = foldedString(text, options);
    // The two highest units are the special values, so no folding may yield them.
    if (composed.size() != 1 || composed[0].isSurrogate() ||
        composed[0].unicode() >= UnitFolding::nothing) {
        return UnitFolding::none;
    }
    return composed[0].unicode();
}

} // namespace

std::array<std::array<std::atomic<const UnitFolding::Block*>, 256>, 2> UnitFolding::blocks_{};

char16_t UnitFolding::classifiedOnce(char32_t codePoint, bool ignoresDiacritics) {
    if (codePoint > 0xFFFF) {
        thread_local QHash<char32_t, char16_t> classes[2];
        auto& known = classes[ignoresDiacritics];
        auto found = known.constFind(codePoint);
        if (found == known.cend()) {
            found = known.insert(codePoint, classify(codePoint, ignoresDiacritics));
        }
        return *found;
    }
    static std::mutex classifying;
    const std::lock_guard lock(classifying);
    const std::size_t index = codePoint >> 8;
    auto& slot = blocks_[ignoresDiacritics][index];
    const Block* block = slot.load(std::memory_order_relaxed);
    // Another thread may have filled the slot while this one waited. Relaxed order is enough, as
    // slots are written only under this mutex.
    if (!block) {
        auto* made = new Block;
        for (std::size_t offset = 0; offset < made->size(); ++offset) {
            (*made)[offset] = classify(char32_t((index << 8) | offset), ignoresDiacritics);
        }
        // Pairs with the acquire load in of: whoever sees the pointer sees all 256 entries. U+0416
        // is entry 0x16 of block 4.
        slot.store(made, std::memory_order_release);
        block = made;
    }
    return (*block)[codePoint & 0xFF];
}

} // namespace quillmar
