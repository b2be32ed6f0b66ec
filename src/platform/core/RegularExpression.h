#pragma once

#include "platform/core/Range.h"

#include <QFlags>
#include <QString>
#include <QStringView>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillmar {

// Compile options with the platform's raw values; the dialect is ICU's, the
// one of the platform's regular expressions.
enum class RegexOption : unsigned {
    CaseInsensitive = 1,
    AllowCommentsAndWhitespace = 2,
    IgnoreMetacharacters = 4,
    DotMatchesLineSeparators = 8,
    AnchorsMatchLines = 16,
    UseUnixLineSeparators = 32,
    UseUnicodeWordBoundaries = 64,
};
Q_DECLARE_FLAGS(RegexOptions, RegexOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(RegexOptions)

// Matching options with the platform's raw values (28 is all three).
enum class RegexMatchingOption : unsigned {
    Anchored = 4,                // each match starts where the search range or the last match ends
    WithTransparentBounds = 8,   // look-around sees text outside the search range
    WithoutAnchoringBounds = 16, // "^" and "$" do not match at the search range's ends
};
Q_DECLARE_FLAGS(RegexMatchingOptions, RegexMatchingOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(RegexMatchingOptions)

// One match: ranges[0] is the whole match, ranges[n] capture group n, or
// Range::notFound() for a group that took no part. UTF-16 offsets into the
// whole text searched.
struct RegexMatch {
    std::vector<Range> ranges;

    Range range() const { return ranges.front(); }
    Range range(size_t group) const {
        return group < ranges.size() ? ranges[group] : Range::notFound();
    }
};

struct RegexError {
    QString description; // localized, names the place of the fault in the pattern
};

// A compiled ICU regular expression over UTF-16 text. Compiled once and then
// shared: copies are cheap and every operation may run on any thread at the
// same time, since each uses its own matcher.
class RegularExpression {
public:
    static std::expected<RegularExpression, RegexError> create(const QString& pattern,
                                                               RegexOptions options = {});

    const QString& pattern() const { return pattern_; }
    RegexOptions options() const { return options_; }
    int numberOfCaptureGroups() const;

    // Calls visit with each match inside range (clamped to the text) in text
    // order, until visit returns false. Empty matches are reported too.
    void enumerateMatches(QStringView text, Range range, RegexMatchingOptions options,
                          const std::function<bool(const RegexMatch&)>& visit) const;
    std::vector<RegexMatch> matches(QStringView text, Range range,
                                    RegexMatchingOptions options = {}) const;
    std::vector<RegexMatch> matches(QStringView text) const;
    std::optional<RegexMatch> firstMatch(QStringView text, Range range,
                                         RegexMatchingOptions options = {}) const;
    std::optional<RegexMatch> firstMatch(QStringView text) const;

    // The text with every match inside range replaced by the template: "$n"
    // is capture group n (the longest run of digits that names a group; an
    // absent group gives nothing), "\" takes the next character literally.
    QString replacingMatches(QStringView text, const QString& replacementTemplate,
                             Range range) const;
    QString replacingMatches(QStringView text, const QString& replacementTemplate) const;
    // The template expanded for one match of this expression in text.
    QString replacementString(const RegexMatch& match, QStringView text,
                              const QString& replacementTemplate) const;

    // The text as a pattern that matches it literally, and as a template that
    // inserts it literally.
    static QString escapedPattern(QStringView text);
    static QString escapedTemplate(QStringView text);

private:
    struct Compiled;
    RegularExpression(QString pattern, RegexOptions options,
                      std::shared_ptr<const Compiled> compiled);

    QString pattern_;
    RegexOptions options_;
    std::shared_ptr<const Compiled> compiled_;
};

} // namespace quillmar
