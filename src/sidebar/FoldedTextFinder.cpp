#include "sidebar/FoldedTextFinder.h"

namespace quillmar {

namespace {

// Whether index falls between the CR and the LF of a line break, which
// counts as one character.
bool splitsLineBreak(QStringView text, qsizetype index) {
    return index > 0 && index < text.size() && text[index - 1] == u'\r' && text[index] == u'\n';
}

} // namespace

FoldedTextFinder::FoldedTextFinder(QStringView text, const QString& needle,
                                   StringCompareOptions options,
                                   const AsciiCaseInsensitiveMatcher* asciiNeedle)
    : text_(text)
    , needle_(needle)
    , options_(options)
    , asciiNeedle_(asciiNeedle)
    , textIsAscii_(AsciiCaseInsensitiveMatcher::isAscii(text))
    , wholeText_(textIsAscii_ || needle.contains(u'\n')) {}

Range FoldedTextFinder::find(qsizetype from) {
    while (from < text_.size()) {
        if (!pieceEntered_ || from >= pieceEnd_) {
            const qsizetype start =
                wholeText_ || from == 0 ? 0 : text_.lastIndexOf(u'\n', from - 1) + 1;
            enterPiece(start);
        }
        const Range found = findInPiece(from);
        if (!found.isNotFound()) {
            return found;
        }
        from = pieceEnd_;
    }
    return Range::notFound();
}

void FoldedTextFinder::enterPiece(qsizetype start) {
    pieceEntered_ = true;
    pieceStart_ = start;
    const qsizetype lineFeed = wholeText_ ? -1 : text_.indexOf(u'\n', start);
    pieceEnd_ = lineFeed < 0 ? text_.size() : lineFeed + 1;
    const QStringView piece = text_.sliced(pieceStart_, pieceEnd_ - pieceStart_);
    pieceFolded_.reset();
    if (!textIsAscii_ && !AsciiCaseInsensitiveMatcher::isAscii(piece)) {
        pieceFolded_.emplace(piece, options_);
    }
}

Range FoldedTextFinder::findInPiece(qsizetype from) const {
    const QStringView piece = text_.sliced(pieceStart_, pieceEnd_ - pieceStart_);
    const qsizetype start = from - pieceStart_;
    if (pieceFolded_) {
        const Range found = pieceFolded_->find(needle_, start);
        return found.isNotFound() ? found : found.shifted(pieceStart_);
    }
    if (!asciiNeedle_) {
        return Range::notFound(); // the needle folds to non-ASCII, which ASCII never holds
    }
    const qsizetype length = asciiNeedle_->needle().size();
    for (qsizetype found = asciiNeedle_->indexIn(piece, start); found >= 0;
         found = asciiNeedle_->indexIn(piece, found + 1)) {
        if (!splitsLineBreak(piece, found) && !splitsLineBreak(piece, found + length)) {
            return Range(pieceStart_ + found, length);
        }
    }
    return Range::notFound();
}

} // namespace quillmar
