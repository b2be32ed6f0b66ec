#include "sidebar/FoldedTextFinder.h"

#include "sidebar/AsciiFolding.h"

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
    , foldsUnits_(asciiNeedle && options == (StringCompareOption::CaseInsensitive |
                                             StringCompareOption::DiacriticInsensitive)) {
    if (needle.contains(u'\n')) {
        textIsAscii_ = AsciiCaseInsensitiveMatcher::isAscii(text);
        foldsWholeText_ = !textIsAscii_;
    } else {
        findFoldedLines();
    }
}

void FoldedTextFinder::findFoldedLines() {
    const char16_t* units = text_.utf16();
    const qsizetype length = text_.size();
    // What the character before the current unit is, for a unit that joins
    // it: a joiner after an inert character joins nothing a match takes in;
    // after anything else (an ASCII letter, a letter folding to one, a
    // control or the start of a line) it changes what the match may cover.
    bool afterInert = false;
    qsizetype index = 0;
    const auto foldLine = [&] {
        const qsizetype start = text_.lastIndexOf(u'\n', index) + 1;
        const qsizetype lineFeed = text_.indexOf(u'\n', index);
        const qsizetype end = lineFeed < 0 ? length : lineFeed + 1;
        foldedLines_.push_back(Range::fromBounds(start, end));
        index = end;
        afterInert = false;
    };
    // One unit, or a surrogate pair; moves index past it (or past its line
    // when that line must be folded).
    const auto classify = [&] {
        const char16_t unit = units[index];
        if (unit < 0x80) {
            afterInert = false;
            ++index;
            return;
        }
        textIsAscii_ = false;
        if (!foldsUnits_) {
            foldLine();
            return;
        }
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
            foldLine();
            return;
        }
        afterInert = folded >= 0x80;
        index = next;
    };
    while (index < length) {
        // Runs of ASCII are passed over a block of units at a time, in a
        // loop the compiler turns into a few vector instructions; a block
        // with other units is taken unit by unit.
        constexpr qsizetype block = 32;
        if (index + block <= length) {
            char16_t any = 0;
            for (qsizetype offset = 0; offset < block; ++offset) {
                any |= units[index + offset];
            }
            if (any < 0x80) {
                index += block;
                afterInert = false;
                continue;
            }
        }
        for (const qsizetype blockEnd = std::min(index + block, length); index < blockEnd;) {
            classify();
        }
    }
}

Range FoldedTextFinder::find(qsizetype from) {
    if (foldsWholeText_) {
        return findInFoldedLine(Range(0, text_.size()), from);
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
