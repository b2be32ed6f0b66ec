#pragma once

#include "platform/core/FoldedText.h"
#include "platform/core/Range.h"
#include "platform/core/StringCompareOptions.h"
#include "sidebar/AsciiCaseInsensitiveMatcher.h"
#include "sidebar/AsciiNeedleFilter.h"
#include "sidebar/FoldedNeedle.h"

#include <QString>
#include <QStringView>
#include <optional>
#include <string>
#include <vector>

namespace quillmar {

// Finds a needle in one text under folding compare options (ignoring case,
// and diacritics when asked) with the answers of FoldedText over the whole
// text, at a fraction of its cost:
// - ASCII needs no folding but lower-casing, and each ASCII unit is a
//   character of its own except a CRLF pair, so ASCII stretches are searched
//   with asciiNeedle (the needle folded, when that is ASCII) and occurrences
//   that start or end inside a CRLF pair are passed over;
// - an ASCII needle that ignores case and diacritics can only match units
//   that fold to ASCII one for one, and most non-ASCII units of notes stand
//   alone and fold to one ASCII unit or to no ASCII at all (AsciiFolding):
//   text made of such units is searched with the needle directly, each unit
//   compared as what it folds to;
// - when the needle holds no line feed, no match crosses one, and a line
//   feed always ends a character, so only the lines holding other units
//   (marks, joiners, emoji, "ß"; any non-ASCII for other needles) are folded
//   as a whole, one at a time, and of those only the lines that could hold
//   an ASCII needle that ignores case and diacritics (AsciiNeedleFilter);
// - a needle that folds to non-ASCII text (FoldedNeedle) is looked for only
//   in the lines holding one of its anchors; such a line is searched a unit
//   at a time when its characters fold to one unit each (UnitFolding) or
//   never take part in a match, and folded as a whole otherwise.
class FoldedTextFinder {
public:
    // The text, needle, matcher, filter and folded needle must outlive the
    // finder. asciiNeedle is null when the folded needle is not ASCII;
    // asciiFilter is that needle's filter, when there is one; foldedNeedle
    // is null when the folded needle is ASCII, or when it has no anchors.
    FoldedTextFinder(QStringView text, const QString& needle, StringCompareOptions options,
                     const AsciiCaseInsensitiveMatcher* asciiNeedle,
                     const AsciiNeedleFilter* asciiFilter = nullptr,
                     const FoldedNeedle* foldedNeedle = nullptr);

    // The first match that starts at or after from; Range::notFound() when there
    // is none. from never goes back between calls.
    Range find(qsizetype from);

private:
    // The lines (with their line feeds) that must be folded as a whole, in
    // text order; also tells whether the text is ASCII.
    void findFoldedLines();
    // A match of the needle found unit for unit, starting from from and
    // ending by limit.
    Range findUnitForUnit(qsizetype from, qsizetype limit) const;
    Range findInFoldedLine(Range line, qsizetype from);

    // The lines holding an anchor of the folded needle, in text order.
    void findAnchoredLines();
    Range findAnchored(qsizetype from);
    // The units of the line as UnitFolding folds them, into
    // anchoredLineUnits_; false when some character of it neither folds to
    // one unit nor stays out of every match of the needle, so that the line
    // must be folded as a whole.
    bool foldUnitByUnit(Range line);

    QStringView text_;
    const QString& needle_;
    StringCompareOptions options_;
    const AsciiCaseInsensitiveMatcher* asciiNeedle_;
    const FoldedNeedle* foldedNeedle_;
    // Non-ASCII units are compared as what they fold to (an ASCII needle
    // that ignores case and diacritics).
    bool foldsUnits_;
    // Set only where foldsUnits_ is.
    const AsciiNeedleFilter* asciiFilter_;
    bool textIsAscii_ = true;
    // The whole text is folded at once: the needle holds a line feed.
    bool foldsWholeText_ = false;

    std::vector<Range> foldedLines_;
    std::size_t nextFoldedLine_ = 0;
    std::vector<Range> anchoredLines_;
    std::size_t nextAnchoredLine_ = 0;
    // The anchored line searched last, a unit at a time unless it is folded.
    qsizetype anchoredLineStart_ = -1;
    bool anchoredLineFolds_ = false;
    std::u16string anchoredLineUnits_;
    // The folding of the line searched last.
    qsizetype foldedStart_ = -1;
    std::optional<FoldedText> folded_;
};

} // namespace quillmar
