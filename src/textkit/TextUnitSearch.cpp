/*
 * Finds the paragraph, composed character or word next to a text position and cuts it off at that
 * position. Both searches check the position first and then use the boundary helpers. For words
 * they step from segment to segment until isWord() accepts one.
 */
#include "textkit/TextUnitSearch.h"

#include "platform/core/LineRanges.h"
#include "platform/core/TextBoundaries.h"

#include <QList>
#include <algorithm>

namespace quillmar {

namespace {

// A word-break segment is a word when it holds a letter or a number (any
// plane); runs of spaces, punctuation and symbols hold neither.
bool isWord(QStringView text, Range segment) {
    // Decoding to UCS-4 joins surrogate pairs, so letters outside the basic plane are recognised.
    const QList<uint> points = text.sliced(segment.location, segment.length).toUcs4();
    return std::any_of(points.begin(), points.end(),
                       [](uint point) { return QChar::isLetterOrNumber(char32_t(point)); });
}

} // namespace

std::optional<Range> firstUnitForward(QStringView text, std::int64_t from, EnumerationUnit unit) {
    const std::int64_t length = text.size();
    if (from < 0 || from >= length)
        return std::nullopt;
    switch (unit) {
    case EnumerationUnit::Paragraphs: {
        const LineBounds bounds = paragraphBounds(text, Range(from, 0));
        // Between CR and LF, from lies past contentsEnd; the maximum then gives an empty range at
        // from instead of a reversed one.
        return Range::fromBounds(from, std::max<std::int64_t>(from, bounds.contentsEnd));
    }
    case EnumerationUnit::ComposedCharacterSequences:
        return Range::fromBounds(from, rangeOfComposedCharacterSequence(text, from).end());
    case EnumerationUnit::Words:
        // In two spaces plus "foo", a search from 0 skips 0..2 and returns 2..5; from 3, inside
        // the word, it returns 3..5.
        for (Range segment = wordSegment(text, from); !segment.isEmpty();
             segment = wordSegment(text, segment.end())) {
            if (isWord(text, segment))
                return Range::fromBounds(std::max(from, segment.location), segment.end());
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Range> lastUnitBackward(QStringView text, std::int64_t before, EnumerationUnit unit) {
    before = std::min<std::int64_t>(before, text.size());
    if (before <= 0)
        return std::nullopt;
    switch (unit) {
    case EnumerationUnit::Paragraphs: {
        // The character before the position chooses the paragraph, so right after a line end it is
        // the paragraph just finished: "ab", LF and position 3 give 0..2.
        const LineBounds bounds = paragraphBounds(text, Range(before - 1, 0));
        return Range::fromBounds(bounds.start, std::min<std::int64_t>(before, bounds.contentsEnd));
    }
    case EnumerationUnit::ComposedCharacterSequences: {
        const Range cluster = rangeOfComposedCharacterSequence(text, before - 1);
        return Range::fromBounds(cluster.location, before);
    }
    case EnumerationUnit::Words:
        // Each rejected segment moves end to its start. In "foo bar" position 5 gives 4..5, and
        // position 4 skips the space and gives 0..3.
        for (std::int64_t end = before; end > 0;) {
            const Range segment = wordSegment(text, end - 1);
            if (isWord(text, segment))
                return Range::fromBounds(segment.location, std::min(before, segment.end()));
            end = segment.location;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace quillmar
