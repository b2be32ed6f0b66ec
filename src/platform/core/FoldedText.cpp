#include "platform/core/FoldedText.h"

#include "platform/core/TextBoundaries.h"

#include <algorithm>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

namespace quillmar {

namespace {

const UChar* icuText(QStringView text) {
    return reinterpret_cast<const UChar*>(text.utf16());
}
UChar* icuBuffer(QString& text) {
    return reinterpret_cast<UChar*>(text.data());
}
int32_t icuLength(QStringView text) {
    return static_cast<int32_t>(text.size());
}

// Runs an ICU transform that writes into a buffer: once to learn the length,
// once to write. On failure the input is kept, so folding degrades to exact
// matching instead of losing text.
template <typename Transform> QString transformed(QStringView text, Transform transform) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = transform(nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return text.toString();
    }
    QString result(length, Qt::Uninitialized);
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

// The form texts are compared in: canonically decomposed unless Literal,
// then case folded and stripped of nonspacing marks as the options ask.
QString comparisonKey(QStringView text, StringCompareOptions options) {
    const bool caseInsensitive = options.testFlag(StringCompareOption::CaseInsensitive);
    if (isAscii(text)) {
        return caseInsensitive ? text.toString().toLower() : text.toString();
    }
    const bool canonical = !options.testFlag(StringCompareOption::Literal);
    QString key = canonical ? normalized(text, decomposition()) : text.toString();
    if (caseInsensitive) {
        key = caseFolded(key);
        if (canonical) {
            key = normalized(key, decomposition());
        }
    }
    if (options.testFlag(StringCompareOption::DiacriticInsensitive)) {
        key = withoutNonspacingMarks(key);
    }
    return key;
}

// Starts of the code points of text, then its length.
std::vector<qsizetype> codePointStarts(QStringView text) {
    std::vector<qsizetype> starts;
    starts.reserve(text.size() + 1);
    for (qsizetype index = 0; index < text.size();) {
        starts.push_back(index);
        index += codePointAt(text, index).second;
    }
    starts.push_back(text.size());
    return starts;
}

} // namespace

QString foldedString(QStringView text, StringCompareOptions options) {
    if (!options.testAnyFlags(StringCompareOption::CaseInsensitive |
                              StringCompareOption::DiacriticInsensitive)) {
        return text.toString();
    }
    const QString key = comparisonKey(text, options);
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
    : options_(options) {
    originalStarts_ = options.testFlag(StringCompareOption::Literal)
                          ? codePointStarts(text)
                          : graphemeClusterBoundaries(text);
    foldedStarts_.reserve(originalStarts_.size());
    folded_.reserve(text.size());
    const bool caseInsensitive = options.testFlag(StringCompareOption::CaseInsensitive);
    for (size_t segment = 0; segment + 1 < originalStarts_.size(); ++segment) {
        foldedStarts_.push_back(folded_.size());
        const qsizetype start = originalStarts_[segment];
        const QStringView characters = text.sliced(start, originalStarts_[segment + 1] - start);
        if (characters.size() == 1 && characters[0].unicode() < 0x80) {
            // Most of a note is ASCII: fold it here without a temporary string.
            folded_ += caseInsensitive ? characters[0].toLower() : characters[0];
        } else {
            folded_ += comparisonKey(characters, options);
        }
    }
    foldedStarts_.push_back(folded_.size());
}

Range FoldedText::find(QStringView needle, qsizetype from) const {
    const QString key = comparisonKey(needle, options_);
    if (key.isEmpty()) {
        return Range::notFound();
    }
    const auto first = std::lower_bound(originalStarts_.begin(), originalStarts_.end(),
                                        std::max<qsizetype>(from, 0));
    if (first == originalStarts_.end()) {
        return Range::notFound();
    }
    qsizetype position = foldedStarts_[first - originalStarts_.begin()];
    while ((position = folded_.indexOf(key, position)) >= 0) {
        // A match must begin and end on segment starts. Segments that fold to
        // nothing (a mark ignored as a diacritic) stay outside the match.
        const auto starts = std::equal_range(foldedStarts_.begin(), foldedStarts_.end(), position);
        const auto ends =
            std::equal_range(foldedStarts_.begin(), foldedStarts_.end(), position + key.size());
        if (starts.first != starts.second && ends.first != ends.second) {
            return Range::fromBounds(originalStarts_[starts.second - 1 - foldedStarts_.begin()],
                                     originalStarts_[ends.first - foldedStarts_.begin()]);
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
    if (options == StringCompareOption::Literal) {
        const qsizetype found = needle.isEmpty() ? -1 : scope.indexOf(needle);
        return found < 0 ? Range::notFound() : Range(start + found, needle.size());
    }
    const Range found = FoldedText(scope, options).find(needle);
    return found.isNotFound() ? found : found.shifted(start);
}

} // namespace quillmar
