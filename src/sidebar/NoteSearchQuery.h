#pragma once

#include "platform/core/Range.h"
#include "platform/core/RegularExpression.h"
#include "platform/core/StringCompareOptions.h"
#include "sidebar/AsciiCaseInsensitiveMatcher.h"
#include "sidebar/AsciiNeedleFilter.h"
#include "sidebar/FoldedNeedle.h"
#include "storage/NoteSearchOptions.h"

#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <vector>

namespace quillmar {

// A typed search text with its options, ready to run over many texts: the
// regular expression is compiled and the literal compare options are chosen
// once, when the query is built. Every search of the application (the
// sidebar's content search and the find bar) finds text through ranges().
class NoteSearchQuery {
public:
    // None when the text is empty or only white space and newlines. The query
    // keeps the text as typed, so " word " searches with both spaces. A
    // pattern that does not compile gives a query that finds nothing, with
    // isInvalidExpression() set.
    static std::optional<NoteSearchQuery> make(const QString& text, NoteSearchOptions options);

    const QString& text() const { return text_; }
    const NoteSearchOptions& options() const { return options_; }
    bool isInvalidExpression() const { return isInvalidExpression_; }
    // Present only for a regular-expression query that compiled.
    const std::optional<RegularExpression>& expression() const { return expression_; }
    // The literal search's options; none for a regular-expression query.
    StringCompareOptions compareOptions() const { return compareOptions_; }

    // The query's occurrences in text, in text order, at most limit of them;
    // never empty ranges and never overlapping ones. UTF-16 ranges of text.
    std::vector<Range> ranges(QStringView text, qsizetype limit) const;

private:
    NoteSearchQuery() = default;

    std::vector<Range> expressionRanges(QStringView text, qsizetype limit) const;
    std::vector<Range> literalRanges(QStringView text, qsizetype limit) const;

    QString text_;
    NoteSearchOptions options_;
    bool isInvalidExpression_ = false;
    std::optional<RegularExpression> expression_;
    StringCompareOptions compareOptions_;
    // Searches ASCII texts for the text folded by compareOptions_, when that
    // is plain ASCII. None when it is not, since no ASCII text can hold it.
    std::optional<AsciiCaseInsensitiveMatcher> asciiMatcher_;
    // Passes over the lines that cannot hold that ASCII folding, when it
    // ignores case and diacritics; shared by the copies of the query, as it
    // is large.
    std::shared_ptr<const AsciiNeedleFilter> asciiFilter_;
    // The folded text when it is not ASCII, for a search that folds little
    // of the texts; shared by the copies of the query, as it is large.
    std::shared_ptr<const FoldedNeedle> foldedNeedle_;
};

// Whether a code point counts as part of a word for whole-word matching:
// letters, combining marks, numbers and "_".
bool isSearchWordCharacter(char32_t codePoint);

} // namespace quillmar
