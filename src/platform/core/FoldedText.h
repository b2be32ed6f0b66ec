#pragma once

#include "platform/core/Range.h"
#include "platform/core/StringCompareOptions.h"

#include <QString>
#include <QStringView>
#include <compare>
#include <optional>
#include <utility>
#include <vector>

namespace quillmar {

// The text folded by the options, in composed (NFC) form: case folded for
// CaseInsensitive, nonspacing marks removed for DiacriticInsensitive. No
// options give the text unchanged. Used to test whether a typed query holds
// anything that folding would drop.
QString foldedString(QStringView text, StringCompareOptions options);

// Orders two texts by their folded forms (canonically decomposed unless
// Literal), so texts that differ only in what the options ignore are
// equivalent: "Café" and "cafe" with CaseInsensitive | DiacriticInsensitive.
std::weak_ordering compareStrings(QStringView first, QStringView second,
                                  StringCompareOptions options);

// The form a text is compared in under the options: canonically decomposed
// unless Literal, then case folded and stripped of nonspacing marks as the
// options ask. What FoldedText folds each character to.
QString comparisonKey(QStringView text, StringCompareOptions options);

// A text folded once for repeated searches, as the platform's string search
// finds text under compare options. Without Literal a match covers whole
// user-perceived characters of the original (searching "e" does not find the
// first half of "é" unless diacritics are ignored); with Literal it covers
// whole code points. Ranges are UTF-16 units of the original text, which must
// outlive nothing: the folded copy holds all it needs.
//
// Built in one pass: almost every character of a note is one unit that folds
// to one unit, so only the characters that do not (CRLF, letters with marks,
// emoji, "ß") are remembered, and the folding of a lone unit is looked up
// instead of computed again.
class FoldedText {
public:
    FoldedText(QStringView text, StringCompareOptions options);

    // The first occurrence of needle (folded here with the same options) that
    // starts at or after the original index from; Range::notFound() when there
    // is none or the needle folds to nothing.
    Range find(QStringView needle, qsizetype from = 0) const;

    const QString& folded() const { return folded_; }

private:
    // A character that is not one unit folding to one unit, in the original
    // and in the folded text. The units between two of them fold one to one.
    struct Segment {
        qsizetype originalStart = 0;
        qsizetype originalEnd = 0;
        qsizetype foldedStart = 0;
        qsizetype foldedEnd = 0;
    };
    // Where the first character at or after an original index starts in the
    // folded text.
    qsizetype foldedStartAtOrAfter(qsizetype index) const;
    // The characters whose folded text starts at position: where the first of
    // them and the last of them start in the original. None when position
    // lies inside a character's folded text. The end of the text counts as a
    // character of its own.
    std::optional<std::pair<qsizetype, qsizetype>> charactersStartingAt(qsizetype position) const;

    StringCompareOptions options_;
    qsizetype originalLength_ = 0;
    QString folded_;
    std::vector<Segment> irregular_; // in text order
};

// The platform's range-of-string search in one call: the first occurrence of
// needle inside searchRange of text under the options.
Range rangeOfString(QStringView text, QStringView needle, StringCompareOptions options,
                    Range searchRange);

} // namespace quillmar
