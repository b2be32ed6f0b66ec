#pragma once

#include "markdown/CodeColor.h"
#include "platform/core/Range.h"
#include "platform/core/RegularExpression.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace quillmar {

// Colours fenced code by language with regular expressions: the info string
// picks one of eleven language groups; strings and comments are coloured
// first, then numbers, keywords and a few constructs of the group (types,
// calls, members, markup tags, style properties, variables, data keys) that
// do not overlap a string or a comment. Later colours win where they overlap.
//
// Bounds. Every pattern runs once over the block and its cost stays linear:
// the lazy block patterns (block comments, triple quotes) only search up to
// the last closer, so an unclosed opener does not rescan the rest of the
// block once per opener; quoted strings, style properties and shell variables
// are tried one candidate at a time and a failed try skips every candidate
// that would fail the same way. A block longer than maximumHighlightedLength
// is coloured only around its visible part, or not at all.
class NativeSyntaxHighlighter {
public:
    NativeSyntaxHighlighter() = delete;

    enum class Language { cLike, swift, python, ruby, shell, sql, markup, css, json, yaml, plain };

    // Longer blocks are coloured only around the visible range: a keystroke
    // in a huge block stays cheap.
    static constexpr qsizetype maximumHighlightedLength = 100'000;

    // The group of an info string (trimmed, any letter case); plain when no
    // alias names it.
    static Language languageForAlias(QStringView infoString);

    // The colour runs of code, in order, covering it without overlap (none for
    // empty code). visibleRange, in units of the code, matters only above
    // maximumHighlightedLength: then the whole lines around it (at most
    // maximumHighlightedLength units) are coloured and the rest keeps the text
    // colour; without it such a block keeps the text colour throughout.
    static QList<CodeColorSpan> highlightCodeBlock(const QString& code, QStringView language,
                                                   const CodeColorLookup& colors,
                                                   std::optional<Range> visibleRange = {});

    // Sorted, empty ranges dropped, overlapping or touching ranges merged.
    static QList<Range> mergedRanges(QList<Range> ranges);
};

} // namespace quillmar
