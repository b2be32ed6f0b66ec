#pragma once

#include "platform/core/Range.h"
#include "platform/core/StringCompareOptions.h"

#include <QString>
#include <QStringView>
#include <compare>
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

// A text folded once for repeated searches, as the platform's string search
// finds text under compare options. Without Literal a match covers whole
// user-perceived characters of the original (searching "e" does not find the
// first half of "é" unless diacritics are ignored); with Literal it covers
// whole code points. Ranges are UTF-16 units of the original text, which must
// outlive nothing: the folded copy holds all it needs.
class FoldedText {
public:
    FoldedText(QStringView text, StringCompareOptions options);

    // The first occurrence of needle (folded here with the same options) that
    // starts at or after the original index from; Range::notFound() when there
    // is none or the needle folds to nothing.
    Range find(QStringView needle, qsizetype from = 0) const;

    const QString& folded() const { return folded_; }

private:
    StringCompareOptions options_;
    QString folded_;
    // Start of every segment (character or code point) in the original and in
    // the folded text, each ending with the text's length.
    std::vector<qsizetype> originalStarts_;
    std::vector<qsizetype> foldedStarts_;
};

// The platform's range-of-string search in one call: the first occurrence of
// needle inside searchRange of text under the options.
Range rangeOfString(QStringView text, QStringView needle, StringCompareOptions options,
                    Range searchRange);

} // namespace quillmar
