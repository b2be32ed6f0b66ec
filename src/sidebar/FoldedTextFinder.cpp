#include "sidebar/FoldedTextFinder.h"

#include "sidebar/AsciiFolding.h"
#include "sidebar/UnitFolding.h"

#include <bit>
#include <cstdint>
#include <unicode/uchar.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillmar {

namespace {

// Whether index falls between the CR and the LF of a line break, which
// counts as one character.
bool splitsLineBreak(QStringView text, qsizetype index) {
    return index > 0 && index < text.size() && text[index - 1] == u'\r' && text[index] == u'\n';
}

// Bit i set when units[i], of 32 units, is not ASCII.
std::uint32_t nonAsciiMask(const char16_t* units) {
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    std::uint32_t mask = 0;
    for (int half = 0; half < 2; ++half) {
        const auto* at = reinterpret_cast<const __m128i*>(units + 16 * half);
        const __m128i first = _mm_cmpeq_epi16(_mm_and_si128(_mm_loadu_si128(at), high), zero);
        const __m128i second = _mm_cmpeq_epi16(_mm_and_si128(_mm_loadu_si128(at + 1), high), zero);
        const auto ascii = std::uint32_t(_mm_movemask_epi8(_mm_packs_epi16(first, second)));
        mask |= (~ascii & 0xFFFFu) << (16 * half);
    }
    return mask;
#else
    std::uint32_t mask = 0;
    for (int unit = 0; unit < 32; ++unit) {
        mask |= std::uint32_t(units[unit] >= 0x80) << unit;
    }
    return mask;
#endif
}

// Calls visit(index) for the units of text that are not ASCII, in text
// order; visit returns the index to go on from (past the unit, its pair or
// its line). The text is taken 32 units at a time, as a mask of the units
// that are not ASCII, a few vector instructions: most of a note is ASCII,
// and most of the rest is a few units among ASCII ones.
template <typename Visit> void forEachNonAsciiUnit(QStringView text, Visit visit) {
    const char16_t* units = text.utf16();
    const qsizetype length = text.size();
    constexpr qsizetype block = 32;
    for (qsizetype index = 0; index < length;) {
        const qsizetype blockStart = index;
        const qsizetype blockEnd = std::min(index + block, length);
        std::uint32_t pending = 0;
        if (blockEnd - blockStart == block) {
            pending = nonAsciiMask(units + blockStart);
        } else {
            for (qsizetype unit = blockStart; unit < blockEnd; ++unit) {
                pending |= std::uint32_t(units[unit] >= 0x80) << (unit - blockStart);
            }
        }
        while (pending != 0) {
            const qsizetype at = blockStart + std::countr_zero(pending);
            pending &= pending - 1;
            if (at >= index) {
                index = visit(at);
            }
        }
        index = std::max(index, blockEnd);
    }
}

} // namespace

FoldedTextFinder::FoldedTextFinder(QStringView text, const QString& needle,
                                   StringCompareOptions options,
                                   const AsciiCaseInsensitiveMatcher* asciiNeedle,
                                   const AsciiNeedleFilter* asciiFilter,
                                   const FoldedNeedle* foldedNeedle)
    : text_(text)
    , needle_(needle)
    , options_(options)
    , asciiNeedle_(asciiNeedle)
    , foldedNeedle_(asciiNeedle ? nullptr : foldedNeedle)
    , foldsUnits_(asciiNeedle && options == (StringCompareOption::CaseInsensitive |
                                             StringCompareOption::DiacriticInsensitive))
    , asciiFilter_(foldsUnits_ ? asciiFilter : nullptr) {
    if (needle.contains(u'\n')) {
        textIsAscii_ = AsciiCaseInsensitiveMatcher::isAscii(text);
        foldsWholeText_ = !textIsAscii_;
    } else if (foldedNeedle_) {
        findAnchoredLines();
    } else {
        findFoldedLines();
    }
}

void FoldedTextFinder::findAnchoredLines() {
    forEachNonAsciiUnit(text_, [&](qsizetype index) {
        if (!foldedNeedle_->isAnchor(text_[index].unicode())) {
            return index + 1;
        }
        const qsizetype lineFeed = text_.indexOf(u'\n', index);
        anchoredLines_.push_back(Range::fromBounds(text_.lastIndexOf(u'\n', index) + 1,
                                                   lineFeed < 0 ? text_.size() : lineFeed + 1));
        return qsizetype(anchoredLines_.back().end());
    });
}

bool FoldedTextFinder::foldUnitByUnit(Range line) {
    if (foldedNeedle_->units().empty()) {
        return false;
    }
    const char16_t* units = text_.utf16();
    // One folded unit for each unit of the line. A unit that is not a
    // character folding to one unit stays none, which no needle unit is.
    anchoredLineUnits_.assign(std::size_t(line.length), UnitFolding::none);
    char16_t* folded = anchoredLineUnits_.data();
    const bool ignoresDiacritics = foldedNeedle_->ignoresDiacritics();
    // As in findFoldedLines(): a unit that joins the character before it is
    // harmless after one that never takes part in a match, and only there.
    bool afterInert = false;
    for (qsizetype index = line.location; index < line.end();) {
        const char16_t unit = units[index];
        char16_t& foldedUnit = folded[index - line.location];
        foldedUnit = UnitFolding::of(unit, ignoresDiacritics);
        if (foldedUnit < UnitFolding::nothing) {
            afterInert = false;
            ++index;
            continue;
        }
        foldedUnit = UnitFolding::none;
        char32_t codePoint = unit;
        qsizetype next = index + 1;
        if (QChar::isHighSurrogate(unit) && next < line.end() &&
            QChar::isLowSurrogate(units[next])) {
            codePoint = QChar::surrogateToUcs4(unit, units[next]);
            ++next;
        }
        if (foldedNeedle_->touches(units[next - 1])) {
            return false;
        }
        const auto property =
            u_getIntPropertyValue(UChar32(codePoint), UCHAR_GRAPHEME_CLUSTER_BREAK);
        if (property == U_GCB_EXTEND || property == U_GCB_ZWJ || property == U_GCB_SPACING_MARK) {
            if (!afterInert) {
                return false;
            }
        } else if (property == U_GCB_PREPEND) {
            // Joins the character after it: harmless before one that never
            // takes part in a match (the text's end counts as a line feed).
            if (next >= line.end() ||
                UnitFolding::of(units[next], ignoresDiacritics) < UnitFolding::nothing) {
                return false;
            }
            afterInert = true;
        } else if (UnitFolding::of(codePoint, ignoresDiacritics) == UnitFolding::nothing) {
            return false; // it could sit unseen inside a match
        } else {
            afterInert = true;
        }
        index = next;
    }
    return true;
}

Range FoldedTextFinder::findAnchored(qsizetype from) {
    const std::u16string_view needle = foldedNeedle_->units();
    for (; nextAnchoredLine_ < anchoredLines_.size(); ++nextAnchoredLine_) {
        const Range line = anchoredLines_[nextAnchoredLine_];
        if (line.end() <= from) {
            continue;
        }
        if (anchoredLineStart_ != line.location) {
            anchoredLineStart_ = line.location;
            anchoredLineFolds_ = !foldUnitByUnit(line);
        }
        const qsizetype start = std::max<qsizetype>(from, line.location);
        if (anchoredLineFolds_) {
            const Range found = findInFoldedLine(line, start);
            if (!found.isNotFound()) {
                return found;
            }
            continue;
        }
        const std::u16string_view units = anchoredLineUnits_;
        for (std::size_t found = units.find(needle, std::size_t(start - line.location));
             found != std::u16string_view::npos; found = units.find(needle, found + 1)) {
            const qsizetype location = line.location + qsizetype(found);
            if (!splitsLineBreak(text_, location) &&
                !splitsLineBreak(text_, location + qsizetype(needle.size()))) {
                return Range(location, qsizetype(needle.size()));
            }
        }
    }
    return Range::notFound();
}

void FoldedTextFinder::findFoldedLines() {
    const char16_t* units = text_.utf16();
    const qsizetype length = text_.size();
    // What the character before the current unit is, for a unit that joins
    // it: a joiner after an inert character joins nothing a match takes in;
    // after anything else (an ASCII letter, a letter folding to one, a
    // control or the start of a line) it changes what the match may cover.
    bool afterInert = false;
    // Where the unit visited last ended: ASCII lies between it and the next.
    qsizetype visitedEnd = 0;
    const auto foldLine = [&](qsizetype index) {
        const qsizetype start = text_.lastIndexOf(u'\n', index) + 1;
        const qsizetype lineFeed = text_.indexOf(u'\n', index);
        const qsizetype end = lineFeed < 0 ? length : lineFeed + 1;
        // A line that cannot hold the needle is left to the search unit for
        // unit, which finds nothing there either: a match it finds is a run
        // of units folding to the needle's one for one.
        if (!asciiFilter_ || asciiFilter_->mayHold(text_.sliced(start, end - start))) {
            foldedLines_.push_back(Range::fromBounds(start, end));
        }
        afterInert = false;
        return end;
    };
    // One unit, or a surrogate pair: the index after it, or after its line
    // when that line must be folded.
    const auto classify = [&](qsizetype index) {
        if (!foldsUnits_) {
            return foldLine(index);
        }
        if (index > visitedEnd) {
            afterInert = false;
        }
        const char16_t unit = units[index];
        char32_t codePoint = unit;
        qsizetype width = 1;
        if (QChar::isHighSurrogate(unit) && index + 1 < length &&
            QChar::isLowSurrogate(units[index + 1])) {
            codePoint = QChar::surrogateToUcs4(unit, units[index + 1]);
            width = 2;
        }
        const quint8 folded = AsciiFolding::of(codePoint);
        const qsizetype next = index + width;
        const char32_t after = next < length ? units[next] : U'\n';
        if (folded == AsciiFolding::complex ||
            (folded == AsciiFolding::joinsBefore && !afterInert) ||
            (folded == AsciiFolding::joinsAfter && AsciiFolding::of(after) < 0x80)) {
            return foldLine(index);
        }
        afterInert = folded >= 0x80;
        visitedEnd = next;
        return next;
    };
    bool anyOther = false;
    forEachNonAsciiUnit(text_, [&](qsizetype index) {
        anyOther = true;
        return classify(index);
    });
    textIsAscii_ = !anyOther;
}

Range FoldedTextFinder::find(qsizetype from) {
    if (foldsWholeText_) {
        return findInFoldedLine(Range(0, text_.size()), from);
    }
    if (foldedNeedle_) {
        return findAnchored(from);
    }
    while (from < text_.size()) {
        while (nextFoldedLine_ < foldedLines_.size() &&
               foldedLines_[nextFoldedLine_].end() <= from) {
            ++nextFoldedLine_;
        }
        const bool beforeFolded = nextFoldedLine_ < foldedLines_.size();
        if (beforeFolded && foldedLines_[nextFoldedLine_].location <= from) {
            const Range line = foldedLines_[nextFoldedLine_];
            const Range found = findInFoldedLine(line, from);
            if (!found.isNotFound()) {
                return found;
            }
            from = line.end();
            continue;
        }
        const qsizetype limit =
            beforeFolded ? foldedLines_[nextFoldedLine_].location : text_.size();
        const Range found = findUnitForUnit(from, limit);
        if (!found.isNotFound()) {
            return found;
        }
        from = limit;
    }
    return Range::notFound();
}

Range FoldedTextFinder::findUnitForUnit(qsizetype from, qsizetype limit) const {
    if (!asciiNeedle_) {
        return Range::notFound(); // the needle folds to non-ASCII, which ASCII never holds
    }
    // No match crosses into the folded line at limit: the line before it
    // ends with a line feed, which the needle does not hold.
    const QStringView stretch = text_.first(limit);
    const qsizetype length = asciiNeedle_->needle().size();
    const auto next = [&](qsizetype start) {
        return foldsUnits_ && !textIsAscii_ ? asciiNeedle_->indexInFolded(stretch, start)
                                            : asciiNeedle_->indexIn(stretch, start);
    };
    for (qsizetype found = next(from); found >= 0; found = next(found + 1)) {
        if (!splitsLineBreak(text_, found) && !splitsLineBreak(text_, found + length)) {
            return Range(found, length);
        }
    }
    return Range::notFound();
}

Range FoldedTextFinder::findInFoldedLine(Range line, qsizetype from) {
    if (foldedStart_ != line.location || !folded_) {
        folded_.emplace(text_.sliced(line.location, line.length), options_);
        foldedStart_ = line.location;
    }
    const Range found = folded_->find(needle_, from - line.location);
    return found.isNotFound() ? found : found.shifted(line.location);
}

} // namespace quillmar
