#include "sidebar/FoldedNeedle.h"

#include "platform/core/FoldedText.h"
#include "sidebar/CodePointSets.h"
#include "sidebar/UnitFolding.h"

#include <QHash>
#include <QList>

namespace quillmar {

namespace {

using FoldingIndex = QHash<char32_t, QList<char32_t>>;

// For each code point k, the code points other than k whose folding
// ignoring case holds k. Only code points that decomposition or case folding
// changes can fold to something other than themselves (some 15,000, most of
// them Hangul syllables), so only they are folded, once per process. None
// when ICU cannot give that set, so that no line is ever passed over on a
// guess.
const std::optional<FoldingIndex>& foldingIndex() {
    static const std::optional<FoldingIndex> index = []() -> std::optional<FoldingIndex> {
        FoldingIndex folding;
        const bool complete = forEachCodePointIn(
            u"[[:Changes_When_Casefolded:][:NFD_Quick_Check=No:]]", [&](char32_t codePoint) {
                const QString folded = comparisonKey(QString::fromUcs4(&codePoint, 1),
                                                     StringCompareOption::CaseInsensitive);
                for (const char32_t part : folded.toUcs4()) {
                    QList<char32_t>& sources = folding[part];
                    if (part != codePoint && (sources.isEmpty() || sources.last() != codePoint)) {
                        sources.append(codePoint);
                    }
                }
            });
        return complete ? std::optional(std::move(folding)) : std::nullopt;
    }();
    return index;
}

} // namespace

std::optional<FoldedNeedle> FoldedNeedle::of(const QString& needle, StringCompareOptions options) {
    if (!options.testFlag(StringCompareOption::CaseInsensitive) ||
        options.testFlag(StringCompareOption::Literal)) {
        return std::nullopt;
    }
    const auto& index = foldingIndex();
    if (!index) {
        return std::nullopt;
    }
    FoldedNeedle folded;
    folded.ignoresDiacritics_ = options.testFlag(StringCompareOption::DiacriticInsensitive);
    // Ignoring diacritics only drops marks from what folding ignoring case
    // gives, so a code point of its result comes from the same code points.
    std::optional<char32_t> anchor;
    qsizetype fewest = 0;
    for (const char32_t part : comparisonKey(needle, options).toUcs4()) {
        const QList<char32_t> sources = index->value(part);
        add(folded.touching_, part);
        for (const char32_t source : sources) {
            add(folded.touching_, source);
        }
        if (part >= 0x80 && !QChar::isSurrogate(part) && (!anchor || sources.size() < fewest)) {
            anchor = part;
            fewest = sources.size();
        }
    }
    if (!anchor) {
        return std::nullopt;
    }
    add(folded.anchors_, *anchor);
    for (const char32_t source : index->value(*anchor)) {
        add(folded.anchors_, source);
    }
    // Each unit of the composed folding must be a character that folds to
    // itself: then text characters folding to the same units fold to the
    // needle's folding, and only those.
    for (const QChar unit : foldedString(needle, options)) {
        if (UnitFolding::of(unit.unicode(), folded.ignoresDiacritics_) != unit.unicode()) {
            folded.units_.clear();
            break;
        }
        folded.units_ += unit.unicode();
    }
    return folded;
}

void FoldedNeedle::add(Bits& bits, char32_t codePoint) {
    const char16_t unit =
        QChar::requiresSurrogates(codePoint) ? QChar::lowSurrogate(codePoint) : char16_t(codePoint);
    bits[unit >> 6] |= std::uint64_t(1) << (unit & 63);
}

} // namespace quillmar
