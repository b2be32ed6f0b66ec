#include "platform/core/TextBoundaries.h"

#include "platform/core/IcuText.h"

#include <algorithm>
#include <memory>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>

namespace quillmar {

namespace {

struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
using BreakIterator = std::unique_ptr<UBreakIterator, BreakIteratorCloser>;

// One iterator of each kind per thread, pointed at the caller's text on each
// call: opening an iterator copies its rule tables, which would dominate a
// single boundary query. Null when ICU has no break data.
UBreakIterator* iteratorOver(UBreakIteratorType type, QStringView text) {
    thread_local BreakIterator characters;
    thread_local BreakIterator words;
    BreakIterator& iterator = type == UBRK_CHARACTER ? characters : words;
    UErrorCode status = U_ZERO_ERROR;
    if (!iterator) {
        iterator.reset(ubrk_open(type, "", nullptr, 0, &status));
        if (U_FAILURE(status)) {
            iterator.reset();
            return nullptr;
        }
    }
    ubrk_setText(iterator.get(), icuText(text), static_cast<int32_t>(text.size()), &status);
    return U_SUCCESS(status) ? iterator.get() : nullptr;
}

qsizetype clamped(QStringView text, qsizetype index) {
    return std::clamp<qsizetype>(index, 0, text.size());
}

// The segment around the unit at index (0 <= index < length). ICU moves an
// offset inside a surrogate pair to the pair's start before it searches, so
// the segment is found from the boundary after index and the one before that.
Range segmentContaining(UBreakIterator* iterator, qsizetype index) {
    const int32_t end = ubrk_following(iterator, static_cast<int32_t>(index));
    return Range::fromBounds(ubrk_previous(iterator), end);
}

qsizetype boundaryAtOrBefore(UBreakIterator* iterator, QStringView text, qsizetype index) {
    return index >= text.size() ? text.size() : segmentContaining(iterator, index).location;
}

qsizetype boundaryAtOrAfter(UBreakIterator* iterator, QStringView text, qsizetype index) {
    if (index >= text.size()) {
        return text.size();
    }
    const Range segment = segmentContaining(iterator, index);
    return segment.location == index ? index : segment.end();
}

// Whether the segment that starts at boundary start is a word; leaves the
// iterator after that segment.
bool startsWord(UBreakIterator* iterator, qsizetype start) {
    return ubrk_following(iterator, static_cast<int32_t>(start)) != UBRK_DONE &&
           ubrk_getRuleStatus(iterator) >= UBRK_WORD_NONE_LIMIT;
}

// Units that do not stand alone closer than this are handed to ICU in one
// stretch. A call costs about as much as ICU's walk over a dozen units, so
// stretches are kept short and only near neighbours are merged.
constexpr qsizetype mergeDistance = 8;

} // namespace

bool standsAloneInClusters(char16_t unit) {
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

void forEachMultiUnitGraphemeCluster(QStringView text,
                                     const std::function<void(qsizetype, qsizetype)>& visit) {
    const qsizetype length = text.size();
    const char16_t* units = text.utf16();
    qsizetype index = 0;
    while (index < length) {
        const char16_t unit = units[index];
        if (unit < 0x80 || standsAloneInClusters(unit)) {
            if (unit == u'\n' && index > 0 && units[index - 1] == u'\r') {
                visit(index - 1, index + 1);
            }
            ++index;
            continue;
        }
        // A stretch around units that may join: it starts at the unit before
        // (which may be the base of a mark) and runs until two standing-alone
        // units follow the last joining one, where a boundary is certain.
        const qsizetype start = index > 0 ? index - 1 : 0;
        qsizetype lastJoining = index;
        qsizetype probe = index + 1;
        while (probe < length && probe - lastJoining <= mergeDistance) {
            if (!standsAloneInClusters(units[probe])) {
                lastJoining = probe;
            }
            ++probe;
        }
        qsizetype end = std::min(lastJoining + 2, length);
        if (end < length && units[end - 1] == u'\r' && units[end] == u'\n') {
            ++end;
        }
        // A stretch that starts with the LF of a CRLF sees that LF as a
        // character of its own; the pair was reported with the LF above.
        const std::vector<qsizetype> boundaries =
            graphemeClusterBoundaries(text.sliced(start, end - start));
        for (std::size_t next = 1; next < boundaries.size(); ++next) {
            if (boundaries[next] - boundaries[next - 1] > 1) {
                visit(start + boundaries[next - 1], start + boundaries[next]);
            }
        }
        index = end;
    }
}

std::vector<qsizetype> graphemeClusterBoundaries(QStringView text) {
    std::vector<qsizetype> boundaries;
    if (text.isEmpty()) {
        boundaries.push_back(0);
        return boundaries;
    }
    UBreakIterator* iterator = iteratorOver(UBRK_CHARACTER, text);
    if (!iterator) {
        // Without ICU data every unit is its own character; offsets stay valid.
        boundaries.reserve(text.size() + 1);
        for (qsizetype index = 0; index <= text.size(); ++index) {
            boundaries.push_back(index);
        }
        return boundaries;
    }
    boundaries.reserve(text.size() / 2 + 2);
    for (int32_t offset = ubrk_first(iterator); offset != UBRK_DONE; offset = ubrk_next(iterator)) {
        boundaries.push_back(offset);
    }
    return boundaries;
}

Range rangeOfComposedCharacterSequence(QStringView text, qsizetype index) {
    if (index < 0 || index >= text.size()) {
        return {text.size(), 0};
    }
    UBreakIterator* iterator = iteratorOver(UBRK_CHARACTER, text);
    if (!iterator) {
        return {index, 1};
    }
    return segmentContaining(iterator, index);
}

Range rangeOfComposedCharacterSequences(QStringView text, Range range) {
    const qsizetype start = clamped(text, range.location);
    const qsizetype end = std::max(start, clamped(text, range.end()));
    UBreakIterator* iterator = iteratorOver(UBRK_CHARACTER, text);
    if (!iterator) {
        return Range::fromBounds(start, end);
    }
    const qsizetype first = boundaryAtOrBefore(iterator, text, start);
    if (end == start && first == start) {
        return {start, 0};
    }
    // An empty range inside a sequence covers the sequence that holds it.
    const qsizetype last = boundaryAtOrAfter(iterator, text, end == start ? end + 1 : end);
    return Range::fromBounds(first, last);
}

namespace {

// Whether no cluster spans position: no rule looks across two units that
// stand alone, unless they are CR LF.
bool isCertainClusterBoundary(const SplitText& text, qsizetype position) {
    if (position <= 0 || position >= text.size()) {
        return true;
    }
    const char16_t before = text[position - 1].unicode();
    const char16_t after = text[position].unicode();
    return standsAloneInClusters(before) && standsAloneInClusters(after) &&
           !(before == u'\r' && after == u'\n');
}

} // namespace

Range composedCharacterSequencesAround(const SplitText& text, Range range) {
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, text.size());
    const qsizetype end = std::clamp<qsizetype>(range.end(), start, text.size());
    qsizetype windowStart = start;
    while (!isCertainClusterBoundary(text, windowStart)) {
        --windowStart;
    }
    qsizetype windowEnd = end;
    while (!isCertainClusterBoundary(text, windowEnd)) {
        ++windowEnd;
    }
    const QString window = text.copy(Range::fromBounds(windowStart, windowEnd));
    return rangeOfComposedCharacterSequences(window,
                                             Range::fromBounds(start, end).shifted(-windowStart))
        .shifted(windowStart);
}

qsizetype nextWordEnd(QStringView text, qsizetype index) {
    UBreakIterator* iterator = iteratorOver(UBRK_WORD, text);
    if (!iterator) {
        return text.size();
    }
    for (int32_t boundary = ubrk_following(iterator, static_cast<int32_t>(clamped(text, index)));
         boundary != UBRK_DONE; boundary = ubrk_next(iterator)) {
        if (ubrk_getRuleStatus(iterator) >= UBRK_WORD_NONE_LIMIT) {
            return boundary;
        }
    }
    return text.size();
}

qsizetype previousWordStart(QStringView text, qsizetype index) {
    UBreakIterator* iterator = iteratorOver(UBRK_WORD, text);
    if (!iterator) {
        return 0;
    }
    for (int32_t boundary = ubrk_preceding(iterator, static_cast<int32_t>(clamped(text, index)));
         boundary != UBRK_DONE; boundary = ubrk_preceding(iterator, boundary)) {
        if (startsWord(iterator, boundary)) {
            return boundary;
        }
    }
    return 0;
}

qsizetype nextWordStart(QStringView text, qsizetype index) {
    UBreakIterator* iterator = iteratorOver(UBRK_WORD, text);
    if (!iterator) {
        return text.size();
    }
    for (int32_t boundary = ubrk_following(iterator, static_cast<int32_t>(clamped(text, index)));
         boundary != UBRK_DONE && boundary < text.size();
         boundary = ubrk_following(iterator, boundary)) {
        if (startsWord(iterator, boundary)) {
            return boundary;
        }
    }
    return text.size();
}

qsizetype previousWordEnd(QStringView text, qsizetype index) {
    UBreakIterator* iterator = iteratorOver(UBRK_WORD, text);
    if (!iterator) {
        return 0;
    }
    for (int32_t boundary = ubrk_preceding(iterator, static_cast<int32_t>(clamped(text, index)));
         boundary != UBRK_DONE && boundary > 0; boundary = ubrk_preceding(iterator, boundary)) {
        // The rule status at a boundary describes the segment that ends there.
        if (ubrk_getRuleStatus(iterator) >= UBRK_WORD_NONE_LIMIT) {
            return boundary;
        }
    }
    return 0;
}

Range wordSegment(QStringView text, qsizetype index) {
    if (index < 0 || index >= text.size()) {
        return {text.size(), 0};
    }
    UBreakIterator* iterator = iteratorOver(UBRK_WORD, text);
    if (!iterator) {
        return {index, 1};
    }
    return segmentContaining(iterator, index);
}

} // namespace quillmar
