#pragma once

#include "platform/core/FoldedText.h"
#include "platform/core/Range.h"
#include "platform/core/StringCompareOptions.h"
#include "sidebar/AsciiCaseInsensitiveMatcher.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace quillmar {

// Finds a needle in one text under folding compare options (ignoring case,
// and diacritics when asked) with the answers of FoldedText over the whole
// text, at a fraction of its cost:
// - ASCII needs no folding but lower-casing, and each ASCII unit is a
//   character of its own except a CRLF pair, so ASCII stretches are searched
//   with asciiNeedle (the needle folded, when that is ASCII) and occurrences
//   that start or end inside a CRLF pair are passed over;
// - when the needle holds no line feed, no match crosses one, and a line
//   feed always ends a character, so a text with some non-ASCII is taken a
//   line at a time and only its non-ASCII lines are folded.
class FoldedTextFinder {
public:
    // The text, needle and matcher must outlive the finder. asciiNeedle is
    // null when the folded needle is not ASCII.
    FoldedTextFinder(QStringView text, const QString& needle, StringCompareOptions options,
                     const AsciiCaseInsensitiveMatcher* asciiNeedle);

    // The first match that starts at or after from; Range::notFound() when
    // there is none. from never goes back between calls.
    Range find(qsizetype from);

private:
    void enterPiece(qsizetype start);
    Range findInPiece(qsizetype from) const;

    QStringView text_;
    const QString& needle_;
    StringCompareOptions options_;
    const AsciiCaseInsensitiveMatcher* asciiNeedle_;
    bool textIsAscii_;
    bool wholeText_;

    // The stretch searched at the moment: the whole text, or one line with
    // its line feed.
    qsizetype pieceStart_ = 0;
    qsizetype pieceEnd_ = 0;
    bool pieceEntered_ = false;
    std::optional<FoldedText> pieceFolded_; // none for an ASCII piece
};

} // namespace quillmar
