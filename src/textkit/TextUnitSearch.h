#pragma once

#include "platform/core/Range.h"

#include <QStringView>
#include <cstdint>
#include <optional>

namespace quillmar {

// The units by which carets move, extend and delete, numbered as the string
// enumeration granularities they stand for.
enum class EnumerationUnit {
    Paragraphs = 1,
    ComposedCharacterSequences = 2,
    Words = 3,
};

// The first unit that a forward enumeration of text[from, end) delivers, cut
// to start at from: the rest of the unit that holds from, or the next one.
// Paragraphs are their contents without the terminator, so a position on a
// terminator delivers the empty rest of its paragraph; words are the
// word-break segments that hold a letter, digit or ideograph, so spaces and
// punctuation are skipped. None when from is at the end of the text or, for
// words, no word follows.
std::optional<Range> firstUnitForward(QStringView text, std::int64_t from, EnumerationUnit unit);

// The first unit that a reverse enumeration of text[0, before) delivers: the
// last unit that begins before `before`, cut off there. None at location 0
// or, for words, when no word precedes.
std::optional<Range> lastUnitBackward(QStringView text, std::int64_t before, EnumerationUnit unit);

} // namespace quillmar
