#pragma once

#include "platform/core/Range.h"
#include "platform/core/RegularExpression.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

namespace quillmar {

// One pattern of the code highlighter and how it is searched, so that its
// cost stays linear in the block even over tens of thousands of openers.
struct CodePattern {
    enum class Search {
        plain,     // one pass of the expression over the block
        lazyBlock, // opener, the shortest run, closer: only up to the last closer
        quoted,    // a quote, escaped characters, a quote: one quote at a time
        letterRun, // a run of letters and "-" before a colon: one run at a time
        variable,  // "$name" or "${...}": one "$" at a time
    };

    QString source;
    RegexOptions options;
    Search search = Search::plain;
    QChar quote;    // quoted: the quote character
    QString closer; // lazyBlock: the closing text
};

// Finds the matches of a code pattern in a stretch of a text. The results are
// those of one pass of the expression over the stretch; what differs is the
// work: a search that would try an opener and fail, then try each following
// opener and fail the same way, is cut short where that is known in advance.
class CodePatternSearch {
public:
    CodePatternSearch(QStringView text, Range stretch)
        : text_(text)
        , stretch_(stretch) {}

    // Every match in the stretch, in order; none when it does not compile.
    QList<Range> matches(const CodePattern& pattern) const;

private:
    QList<Range> allMatches(const CodePattern& pattern, Range range) const;
    std::optional<Range> matchAt(const RegularExpression& anchored, qsizetype start) const;
    QList<Range> candidateMatches(const CodePattern& pattern,
                                  const std::function<qsizetype(qsizetype)>& nextCandidate,
                                  const std::function<qsizetype(qsizetype)>& skipAfter) const;
    QList<Range> variableMatches(const CodePattern& pattern) const;
    qsizetype indexOf(QChar character, qsizetype from) const;
    qsizetype afterEscapedRun(qsizetype start, QChar quote) const;
    qsizetype nextRunStart(qsizetype from) const;
    qsizetype runEnd(qsizetype start) const;

    QStringView text_;
    Range stretch_;
};

} // namespace quillmar
