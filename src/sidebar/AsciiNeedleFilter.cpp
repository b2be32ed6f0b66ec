#include "sidebar/AsciiNeedleFilter.h"

#include "platform/core/FoldedText.h"
#include "sidebar/CodePointSets.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <bitset>

namespace quillmar {

namespace {

// The code points grouped by what they fold to ignoring case and
// diacritics, where that is ASCII text or nothing: "e", "E", "é" and "ê"
// fold to "e"; "ß" and "ẞ" to "ss"; "ﬁ" to "fi"; "K" (Kelvin) to "k";
// combining marks to nothing. Every other code point folds to text beyond
// ASCII (it folds to itself unless decomposition or case folding changes
// it), so only the code points those change and the marks need folding,
// once per process.
struct FoldingClasses {
    // Code points folding beyond ASCII.
    static constexpr quint16 beyondAscii = 0;
    // The first unit of a surrogate pair: the code point decides.
    static constexpr quint16 pairStart = 1;
    // Class firstFolding + i folds to foldings[i].
    static constexpr quint16 firstFolding = 2;

    std::vector<quint16> ofUnit = std::vector<quint16>(0x10000, beyondAscii);
    QHash<char32_t, quint16> ofSupplementary;
    QStringList foldings;
    QHash<QString, quint16> classOfFolding;

    void add(char32_t codePoint, const QString& folded) {
        auto found = classOfFolding.constFind(folded);
        if (found == classOfFolding.cend()) {
            found = classOfFolding.insert(folded, quint16(firstFolding + foldings.size()));
            foldings.append(folded);
        }
        const quint16 foldingClass = *found;
        if (codePoint > 0xFFFF) {
            ofSupplementary.insert(codePoint, foldingClass);
        } else {
            ofUnit[codePoint] = foldingClass;
        }
    }
};

// None when ICU cannot give the sets of code points that folding changes.
const std::optional<FoldingClasses>& foldingClasses() {
    static const std::optional<FoldingClasses> classes = []() -> std::optional<FoldingClasses> {
        FoldingClasses found;
        for (char32_t unit = 0; unit < 0x80; ++unit) {
            found.add(unit, QString(QChar(unit)).toLower());
        }
        std::fill(found.ofUnit.begin() + 0xD800, found.ofUnit.begin() + 0xDC00,
                  FoldingClasses::pairStart);
        const bool complete = forEachCodePointIn(
            u"[[:Mn:][:Changes_When_Casefolded:][:NFD_Quick_Check=No:]]", [&](char32_t codePoint) {
                const QString folded = comparisonKey(QString::fromUcs4(&codePoint, 1),
                                                     StringCompareOption::CaseInsensitive |
                                                         StringCompareOption::DiacriticInsensitive);
                if (codePoint >= 0x80 &&
                    std::all_of(folded.cbegin(), folded.cend(),
                                [](QChar unit) { return unit.unicode() < 0x80; })) {
                    found.add(codePoint, folded);
                }
            });
        return complete ? std::optional(std::move(found)) : std::nullopt;
    }();
    return classes;
}

} // namespace

std::optional<AsciiNeedleFilter> AsciiNeedleFilter::of(QStringView foldedNeedle) {
    const auto& classes = foldingClasses();
    if (!classes) {
        return std::nullopt;
    }
    std::bitset<0x80> needleUnits;
    for (const QChar unit : foldedNeedle) {
        if (unit.unicode() >= 0x80) {
            return std::nullopt;
        }
        needleUnits.set(unit.unicode());
    }
    AsciiNeedleFilter filter;
    filter.needleLength_ = foldedNeedle.size();
    filter.weights_.assign(FoldingClasses::firstFolding + classes->foldings.size(), barrier);
    for (qsizetype index = 0; index < classes->foldings.size(); ++index) {
        const QString& folded = classes->foldings[index];
        if (std::all_of(folded.cbegin(), folded.cend(),
                        [&](QChar unit) { return needleUnits.test(unit.unicode()); })) {
            filter.weights_[FoldingClasses::firstFolding + index] = quint8(folded.size());
        }
    }
    for (char16_t unit = 0; unit < 0x80; ++unit) {
        filter.asciiWeights_[unit] = filter.weights_[classes->ofUnit[unit]];
    }
    quint8 heaviest = 1;
    for (const quint8 weight : filter.weights_) {
        if (weight != barrier) {
            heaviest = std::max(heaviest, weight);
        }
    }
    filter.shortestRun_ = std::max<qsizetype>(1, (filter.needleLength_ + heaviest - 1) / heaviest);
    return filter;
}

quint8 AsciiNeedleFilter::unitWeight(char16_t unit) const {
    if (unit < 0x80) {
        return asciiWeights_[unit];
    }
    return QChar::isSurrogate(unit) ? 0 : weights_[foldingClasses()->ofUnit[unit]];
}

bool AsciiNeedleFilter::mayHold(QStringView text) const {
    const FoldingClasses& classes = *foldingClasses();
    const char16_t* units = text.utf16();
    const qsizetype length = text.size();
    qsizetype start = 0;
    while (start + shortestRun_ <= length) {
        // A run long enough that starts between start and probe covers
        // probe, and every unit between: a barrier there moves the start past
        // it, shortestRun_ units at a time where barriers are many.
        const qsizetype probe = start + shortestRun_ - 1;
        if (unitWeight(units[probe]) == barrier) {
            start = probe + 1;
            continue;
        }
        qsizetype before = probe - 1;
        while (before >= start && unitWeight(units[before]) != barrier) {
            --before;
        }
        if (before >= start) {
            start = before + 1;
            continue;
        }
        // Measured a code point at a time up to the run's end.
        qsizetype folded = 0;
        qsizetype index = start;
        while (index < length) {
            const char16_t unit = units[index];
            qsizetype next = index + 1;
            quint8 weight = barrier;
            if (!QChar::isSurrogate(unit)) {
                weight = unitWeight(unit);
            } else if (QChar::isHighSurrogate(unit) && next < length &&
                       QChar::isLowSurrogate(units[next])) {
                const quint16 foldingClass = classes.ofSupplementary.value(
                    QChar::surrogateToUcs4(unit, units[next]), FoldingClasses::beyondAscii);
                weight = weights_[foldingClass];
                ++next;
            }
            if (weight == barrier) {
                start = next;
                break;
            }
            folded += weight;
            if (folded >= needleLength_) {
                return true;
            }
            index = next;
        }
        if (index >= length) {
            return false;
        }
    }
    return false;
}

} // namespace quillmar
