/*
 * Folds text for comparison and search, and maps matches in the folded copy back to UTF-16 ranges
 * of the original. comparisonKey() defines the folding; the FoldedText constructor applies it
 * character by character and records a segment for each one that does not map one unit to one
 * unit. find() searches the folded copy for the folded needle and uses the segments to accept hits
 * that begin and end on character starts. Segments are appended in text order, which the binary
 * searches depend on.
 */
#include "platform/core/FoldedText.h"

#include "platform/core/IcuText.h"
#include "platform/core/TextBoundaries.h"

#include <QHash>
#include <algorithm>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

namespace quillmar {

namespace {

// Runs an ICU transform that writes into a buffer: once to learn the length,
// once to write. On failure the input is kept, so folding degrades to exact
// matching instead of losing text.
template <typename Transform> QString transformed(QStringView text, Transform transform) {
    UErrorCode status = U_ZERO_ERROR;
    // With no buffer, ICU returns the needed length together with U_BUFFER_OVERFLOW_ERROR, so that
    // one failure is expected here. An empty result succeeds with length 0.
    const int32_t length = transform(nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return text.toString();
    }
    QString result(length, Qt::Uninitialized);
    // ICU functions return at once when the status passed in already holds a failure, so the
    // overflow must be cleared. A buffer filled exactly gives a not-terminated warning, which
    // U_SUCCESS accepts.
    status = U_ZERO_ERROR;
    transform(icuBuffer(result), length, &status);
    return U_SUCCESS(status) ? result : text.toString();
}

QString normalized(QStringView text, const UNormalizer2* normalizer) {
    UErrorCode status = U_ZERO_ERROR;
    if (!normalizer || text.isEmpty() ||
        (unorm2_isNormalized(normalizer, icuText(text), icuLength(text), &status) &&
         U_SUCCESS(status))) {
        return text.toString();
    }
    return transformed(text, [&](UChar* buffer, int32_t capacity, UErrorCode* error) {
        return unorm2_normalize(normalizer, icuText(text), icuLength(text), buffer, capacity,
                                error);
    });
}

const UNormalizer2* decomposition() {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* normalizer = unorm2_getNFDInstance(&status);
    return U_SUCCESS(status) ? normalizer : nullptr;
}

const UNormalizer2* composition() {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* normalizer = unorm2_getNFCInstance(&status);
    return U_SUCCESS(status) ? normalizer : nullptr;
}

QString caseFolded(QStringView text) {
    return transformed(text, [&](UChar* buffer, int32_t capacity, UErrorCode* error) {
        return u_strFoldCase(buffer, capacity, icuText(text), icuLength(text), U_FOLD_CASE_DEFAULT,
                             error);
    });
}

// The code point at index and its width in units; a lone surrogate is one unit.
std::pair<char32_t, qsizetype> codePointAt(QStringView text, qsizetype index) {
    const QChar unit = text[index];
    if (unit.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
        return {QChar::surrogateToUcs4(unit, text[index + 1]), 2};
    }
    return {unit.unicode(), 1};
}

// Removes marks that are code points of their own. A precomposed “é” (U+00E9) keeps its accent
// unless the text was decomposed before.
QString withoutNonspacingMarks(QStringView text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype index = 0; index < text.size();) {
        const auto [codePoint, width] = codePointAt(text, index);
        if (u_charType(static_cast<UChar32>(codePoint)) != U_NON_SPACING_MARK) {
            result += text.sliced(index, width);
        }
        index += width;
    }
    return result;
}

bool isAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar unit) { return unit.unicode() < 0x80; });
}

// The folding of one unit that is a character of its own, remembered per
// thread: a note repeats the few non-ASCII characters it holds many times.
const QString& foldedUnit(QChar unit, StringCompareOptions options) {
    thread_local QHash<quint32, QString> folded;
    // The options lie above the unit's 16 bits, so other options get another entry: U+00E9 with
    // option value 1 gives 0x100E9.
    const quint32 key = unit.unicode() | (quint32(options.toInt()) << 16);
    auto found = folded.constFind(key);
    if (found == folded.cend()) {
        found = folded.insert(key, comparisonKey(QStringView(&unit, 1), options));
    }
    // The reference points into the hash, where a later insertion may invalidate it; the
    // constructor copies the text at once.
    return *found;
}

// The folding of a character of several units (a CRLF, a letter with marks,
// an emoji sequence), remembered per thread: notes repeat them too. Bounded,
// since a text may hold any number of different ones.
const QString& foldedCluster(QStringView cluster, StringCompareOptions options) {
    struct Entry {
        QString cluster;
        QString folded;
    };
    constexpr qsizetype remembered = 4096;
    thread_local QHash<size_t, Entry> folded;
    // The hash alone is the key, seeded with the options. Two clusters can share it, so the stored
    // cluster is compared before its folding is used, and a mismatch overwrites the entry.
    const size_t key = qHash(cluster, size_t(options.toInt()));
    auto found = folded.find(key);
    if (found == folded.end() || found->cluster != cluster) {
        if (folded.size() >= remembered) {
            folded.clear();
        }
        found = folded.insert(key, {cluster.toString(), comparisonKey(cluster, options)});
    }
    return found->folded;
}

} // namespace

QString comparisonKey(QStringView text, StringCompareOptions options) {
    const bool caseInsensitive = options.testFlag(StringCompareOption::CaseInsensitive);
    // ASCII holds no decomposable letters or nonspacing marks, and lowercasing equals case folding
    // there, so the ICU steps are skipped. Empty text goes this way too.
    if (isAscii(text)) {
        return caseInsensitive ? text.toString().toLower() : text.toString();
    }
    const bool canonical = !options.testFlag(StringCompareOption::Literal);
    QString key = canonical ? normalized(text, decomposition()) : text.toString();
    if (caseInsensitive) {
        key = caseFolded(key);
        // Case folding can leave text that is no longer decomposed. Without a second pass,
        // canonically equal texts could get different keys.
        if (canonical) {
            key = normalized(key, decomposition());
        }
    }
    // Must follow decomposition, which splits letters from their marks: “É” becomes E + U+0301,
    // folds to e + U+0301 and ends as “e”.
    if (options.testFlag(StringCompareOption::DiacriticInsensitive)) {
        key = withoutNonspacingMarks(key);
    }
    return key;
}

QString foldedString(QStringView text, StringCompareOptions options) {
    if (!options.testAnyFlags(StringCompareOption::CaseInsensitive |
                              StringCompareOption::DiacriticInsensitive)) {
        return text.toString();
    }
    const QString key = comparisonKey(text, options);
    // The key is decomposed, so it is composed again: with CaseInsensitive alone, “É” comes back
    // as the single unit “é”.
    return options.testFlag(StringCompareOption::Literal) ? key : normalized(key, composition());
}

std::weak_ordering compareStrings(QStringView first, QStringView second,
                                  StringCompareOptions options) {
    const int order = QStringView(comparisonKey(first, options))
                          .compare(comparisonKey(second, options), Qt::CaseSensitive);
    return order < 0   ? std::weak_ordering::less
           : order > 0 ? std::weak_ordering::greater
                       : std::weak_ordering::equivalent;
}

FoldedText::FoldedText(QStringView text, StringCompareOptions options)
    : options_(options)
    , originalLength_(text.size()) {
    folded_.reserve(text.size());
    const bool caseInsensitive = options.testFlag(StringCompareOption::CaseInsensitive);
    const char16_t* units = text.utf16();
    qsizetype index = 0;
    // Appends one character's folding, with a segment unless it is one unit to one unit. “aßb”
    // with CaseInsensitive gives “assb” and a segment from original 1 to 2, folded 1 to 3.
    const auto appendCharacter = [&](qsizetype start, qsizetype end) {
        const qsizetype foldedStart = folded_.size();
        if (end - start == 1) {
            folded_ += foldedUnit(QChar(units[start]), options);
        } else {
            folded_ += foldedCluster(text.sliced(start, end - start), options);
        }
        if (end - start != 1 || folded_.size() - foldedStart != 1) {
            irregular_.push_back({start, end, foldedStart, folded_.size()});
        }
    };
    // Characters of one unit up to end: ASCII a run at a time.
    const auto appendUnitsUpTo = [&](qsizetype end) {
        while (index < end) {
            qsizetype run = index;
            while (run < end && units[run] < 0x80) {
                ++run;
            }
            if (run > index) {
                const qsizetype foldedStart = folded_.size();
                folded_ += text.sliced(index, run - index);
                if (caseInsensitive) {
                    // Taken after the append, which may have moved the storage. Lowercasing in
                    // place keeps the run's length, so the run needs no segment.
                    char16_t* appended = reinterpret_cast<char16_t*>(folded_.data()) + foldedStart;
                    for (qsizetype unit = 0; unit < run - index; ++unit) {
                        if (appended[unit] >= u'A' && appended[unit] <= u'Z') {
                            appended[unit] += u'a' - u'A';
                        }
                    }
                }
                index = run;
            } else {
                appendCharacter(index, index + 1);
                ++index;
            }
        }
    };
    // Flushes the pending units before start, so calls must come in text order without overlap.
    const auto appendCharacterAt = [&](qsizetype start, qsizetype end) {
        appendUnitsUpTo(start);
        appendCharacter(start, end);
        index = end;
    };
    if (options.testFlag(StringCompareOption::Literal)) {
        // Code points: a surrogate pair is the one character of two units.
        for (qsizetype unit = 0; unit + 1 < text.size(); ++unit) {
            if (QChar::isHighSurrogate(units[unit]) && QChar::isLowSurrogate(units[unit + 1])) {
                appendCharacterAt(unit, unit + 2);
                ++unit;
            }
        }
    } else {
        forEachMultiUnitGraphemeCluster(text, appendCharacterAt);
    }
    appendUnitsUpTo(text.size());
}

qsizetype FoldedText::foldedStartAtOrAfter(qsizetype index) const {
    // The segment before this one is the last to start at or before index; past its end, units run
    // one to one. In “aßb”, folded to “assb”, index 1 gives 1 and index 2 gives 3 + (2 - 2) = 3.
    const auto after = std::ranges::upper_bound(irregular_, index, {}, &Segment::originalStart);
    qsizetype gapOriginal = 0;
    qsizetype gapFolded = 0;
    if (after != irregular_.begin()) {
        const Segment& segment = *std::prev(after);
        if (index == segment.originalStart) {
            return segment.foldedStart;
        }
        // An index inside a character moves on to the next, since a match may not start midway.
        if (index < segment.originalEnd) {
            return segment.foldedEnd;
        }
        gapOriginal = segment.originalEnd;
        gapFolded = segment.foldedEnd;
    }
    return gapFolded + (index - gapOriginal);
}

std::optional<std::pair<qsizetype, qsizetype>>
FoldedText::charactersStartingAt(qsizetype position) const {
    // A lower bound finds the first of several segments with the same foldedStart, which
    // characters folding to nothing share with what follows them.
    auto next = std::ranges::lower_bound(irregular_, position, {}, &Segment::foldedStart);
    qsizetype gapOriginal = 0;
    qsizetype gapFolded = 0;
    if (next != irregular_.begin()) {
        const Segment& before = *std::prev(next);
        if (position < before.foldedEnd) {
            return std::nullopt;
        }
        gapOriginal = before.originalEnd;
        gapFolded = before.foldedEnd;
    }
    const qsizetype gapEnd = next != irregular_.end() ? next->foldedStart : folded_.size();
    // Between segments both bounds are the same unit: for “aßb”, folded to “assb”, position 3
    // gives 2 + (3 - 3) = 2.
    if (position < gapEnd) {
        const qsizetype original = gapOriginal + (position - gapFolded);
        return std::pair{original, original};
    }
    // Characters that fold to nothing start where the one after them does.
    const qsizetype first = next != irregular_.end() ? next->originalStart : originalLength_;
    qsizetype last = first;
    // Passes over characters with an empty folding until one with text begins here. If none does,
    // last ends at the plain unit or the text end behind them.
    for (; next != irregular_.end() && next->foldedStart == position; ++next) {
        if (next->foldedEnd > position) {
            return std::pair{first, next->originalStart};
        }
        last = next->originalEnd;
    }
    return std::pair{first, last};
}

Range FoldedText::find(QStringView needle, qsizetype from) const {
    const QString key = comparisonKey(needle, options_);
    from = std::max<qsizetype>(from, 0);
    if (key.isEmpty() || from > originalLength_) {
        return Range::notFound();
    }
    qsizetype position = foldedStartAtOrAfter(from);
    while ((position = folded_.indexOf(key, position)) >= 0) {
        // A match must begin and end on character starts. Characters that
        // fold to nothing stay outside the match.
        const auto start = charactersStartingAt(position);
        const auto end = charactersStartingAt(position + key.size());
        // Taking the last start and the first end leaves empty foldings out on both sides. For “s”
        // in “ß”, folded to “ss”, the end at 1 lies inside the character, so the hit is refused.
        if (start && end) {
            return Range::fromBounds(start->second, end->first);
        }
        ++position;
    }
    return Range::notFound();
}

Range rangeOfString(QStringView text, QStringView needle, StringCompareOptions options,
                    Range searchRange) {
    const qsizetype start = std::clamp<qsizetype>(searchRange.location, 0, text.size());
    const qsizetype end = std::clamp<qsizetype>(searchRange.end(), start, text.size());
    const QStringView scope = text.sliced(start, end - start);
    // Literal alone folds nothing, so the units are searched directly without building a folded
    // copy.
    if (options == StringCompareOption::Literal) {
        const qsizetype found = needle.isEmpty() ? -1 : scope.indexOf(needle);
        return found < 0 ? Range::notFound() : Range(start + found, needle.size());
    }
    const Range found = FoldedText(scope, options).find(needle);
    // The result counts from the scope: found at 2 in a scope starting at 4, it is 6 in the text.
    // Not found is passed on unshifted so that it stays recognisable.
    return found.isNotFound() ? found : found.shifted(start);
}

} // namespace quillmar
