/*
 * Compiles patterns with ICU, searches UTF-16 text with them and expands replacement templates.
 * create() compiles once into an object that copies share, and enumerateMatches() runs each search
 * on a clone of it. The functions that collect, find first or replace are built on that one loop
 * and differ only in their visitor. Compile errors are reported to the caller, while a search that
 * fails in ICU just ends, keeping what was already visited.
 */
#include "platform/core/RegularExpression.h"

#include "platform/core/IcuText.h"

#include <QCoreApplication>
#include <algorithm>
#include <unicode/uregex.h>

namespace quillmar {

namespace {

struct MatcherCloser {
    void operator()(URegularExpression* matcher) const { uregex_close(matcher); }
};
using Matcher = std::unique_ptr<URegularExpression, MatcherCloser>;

// The options are translated one by one because their raw values differ from ICU's:
// CaseInsensitive is 1 here, while UREGEX_CASE_INSENSITIVE is 2.
uint32_t icuFlags(RegexOptions options) {
    uint32_t flags = 0;
    const std::pair<RegexOption, uint32_t> table[] = {
        {RegexOption::CaseInsensitive, UREGEX_CASE_INSENSITIVE},
        {RegexOption::AllowCommentsAndWhitespace, UREGEX_COMMENTS},
        {RegexOption::IgnoreMetacharacters, UREGEX_LITERAL},
        {RegexOption::DotMatchesLineSeparators, UREGEX_DOTALL},
        {RegexOption::AnchorsMatchLines, UREGEX_MULTILINE},
        {RegexOption::UseUnixLineSeparators, UREGEX_UNIX_LINES},
        {RegexOption::UseUnicodeWordBoundaries, UREGEX_UWORD},
    };
    for (const auto& [option, flag] : table) {
        if (options.testFlag(option)) {
            flags |= flag;
        }
    }
    return flags;
}

// Reads the match the matcher stands on, so it must follow a successful find. Group 0 is the whole
// match, hence groups + 1 entries.
RegexMatch currentMatch(URegularExpression* matcher, int32_t groups) {
    RegexMatch match;
    match.ranges.reserve(static_cast<size_t>(groups) + 1);
    for (int32_t group = 0; group <= groups; ++group) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t start = uregex_start(matcher, group, &status);
        const int32_t end = uregex_end(matcher, group, &status);
        // ICU gives -1 for a group that took no part: "(a)|(b)" on "b" yields {0, 1}, not found,
        // {0, 1}.
        match.ranges.push_back(U_FAILURE(status) || start < 0 ? Range::notFound()
                                                              : Range::fromBounds(start, end));
    }
    return match;
}

// QChar::isDigit() would also accept digits of other scripts, for which subtracting '0' gives no
// usable group number.
bool isAsciiDigit(QChar unit) {
    return unit >= u'0' && unit <= u'9';
}

} // namespace

// Owns the ICU expression and closes it when the last RegularExpression sharing it goes. Copying
// is barred because two owners would close it twice.
struct RegularExpression::Compiled {
    explicit Compiled(URegularExpression* expression)
        : prototype(expression) {}
    ~Compiled() { uregex_close(prototype); }
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;

    // Never given a text: each operation clones it, which ICU allows from
    // several threads at once, and matches on its own copy.
    URegularExpression* prototype;
};

RegularExpression::RegularExpression(QString pattern, RegexOptions options,
                                     std::shared_ptr<const Compiled> compiled)
    : pattern_(std::move(pattern))
    , options_(options)
    , compiled_(std::move(compiled)) {}

std::expected<RegularExpression, RegexError> RegularExpression::create(const QString& pattern,
                                                                       RegexOptions options) {
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    // ICU refuses a pattern of length 0 but compiles the same empty pattern
    // given as a terminated string; utf16() is always terminated.
    const int32_t length = pattern.isEmpty() ? -1 : static_cast<int32_t>(pattern.size());
    URegularExpression* expression =
        uregex_open(icuText(pattern), length, icuFlags(options), &parseError, &status);
    if (U_FAILURE(status)) {
        uregex_close(expression);
        //: Error of a regular expression that does not compile; %1 is the reason
        //: (an ICU error name), %2 the position in the pattern
        return std::unexpected(RegexError{
            QCoreApplication::translate("RegularExpression",
                                        "The regular expression is not valid (%1 at offset %2).")
                .arg(QString::fromLatin1(u_errorName(status)))
                .arg(std::max(parseError.offset, 0))});
    }
    return RegularExpression(pattern, options, std::make_shared<const Compiled>(expression));
}

int RegularExpression::numberOfCaptureGroups() const {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t groups = uregex_groupCount(compiled_->prototype, &status);
    return U_SUCCESS(status) ? groups : 0;
}

void RegularExpression::enumerateMatches(
    QStringView text, Range range, RegexMatchingOptions options,
    const std::function<bool(const RegexMatch&)>& visit) const {
    // A range reaching past the text is cut: {8, 5} in a text of 10 units searches 8 to 10. The
    // end is clamped from start, so it never lies before it.
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, text.size());
    const qsizetype end = std::clamp<qsizetype>(range.end(), start, text.size());
    // One status runs through the whole setup: ICU calls do nothing once it holds a failure, so
    // the single check below covers them all.
    UErrorCode status = U_ZERO_ERROR;
    Matcher matcher(uregex_clone(compiled_->prototype, &status));
    // ICU reads the text in place, so it must stay unchanged until the loop ends, also while visit
    // runs. The region is set afterwards because setting a text resets it.
    uregex_setText(matcher.get(), icuText(text), static_cast<int32_t>(text.size()), &status);
    uregex_setRegion(matcher.get(), static_cast<int32_t>(start), static_cast<int32_t>(end),
                     &status);
    uregex_useTransparentBounds(
        matcher.get(), options.testFlag(RegexMatchingOption::WithTransparentBounds), &status);
    // Anchoring bounds are on unless the option turns them off, hence the negation.
    uregex_useAnchoringBounds(
        matcher.get(), !options.testFlag(RegexMatchingOption::WithoutAnchoringBounds), &status);
    const int32_t groups = uregex_groupCount(matcher.get(), &status);
    if (U_FAILURE(status)) {
        return;
    }
    const bool anchored = options.testFlag(RegexMatchingOption::Anchored);
    qsizetype expectedStart = start;
    while (uregex_findNext(matcher.get(), &status) && U_SUCCESS(status)) {
        const RegexMatch match = currentMatch(matcher.get(), groups);
        // ICU searches ahead, so a gap shows as a later start: "a" on "aaba" visits 0 and 1, then
        // finds 3 where 2 was expected and stops. An empty match is also the last one when
        // anchored, as the next search moves past its position.
        if (anchored && match.range().location != expectedStart) {
            return;
        }
        if (!visit(match)) {
            return;
        }
        expectedStart = match.range().end();
    }
}

std::vector<RegexMatch> RegularExpression::matches(QStringView text, Range range,
                                                   RegexMatchingOptions options) const {
    std::vector<RegexMatch> found;
    enumerateMatches(text, range, options, [&found](const RegexMatch& match) {
        found.push_back(match);
        return true;
    });
    return found;
}

std::vector<RegexMatch> RegularExpression::matches(QStringView text) const {
    return matches(text, {0, text.size()});
}

std::optional<RegexMatch> RegularExpression::firstMatch(QStringView text, Range range,
                                                        RegexMatchingOptions options) const {
    std::optional<RegexMatch> first;
    // Returning false ends the search after one match, so the rest of the text is not scanned.
    enumerateMatches(text, range, options, [&first](const RegexMatch& match) {
        first = match;
        return false;
    });
    return first;
}

std::optional<RegexMatch> RegularExpression::firstMatch(QStringView text) const {
    return firstMatch(text, {0, text.size()});
}

QString RegularExpression::replacingMatches(QStringView text, const QString& replacementTemplate,
                                            Range range) const {
    QString result;
    // End of the source text already dealt with. Matches come in order without overlap, so the
    // stretch up to the next one is never negative. For "a1b22" with matches at {1, 1} and {3, 2}
    // it goes 0, 2, 5.
    qsizetype copied = 0;
    enumerateMatches(text, range, {}, [&](const RegexMatch& match) {
        result += text.sliced(copied, match.range().location - copied);
        result += replacementString(match, text, replacementTemplate);
        copied = match.range().end();
        return true;
    });
    // Copies what follows the last match, including text beyond range; without a match this is the
    // whole text.
    result += text.sliced(copied);
    return result;
}

QString RegularExpression::replacingMatches(QStringView text,
                                            const QString& replacementTemplate) const {
    return replacingMatches(text, replacementTemplate, {0, text.size()});
}

QString RegularExpression::replacementString(const RegexMatch& match, QStringView text,
                                             const QString& replacementTemplate) const {
    // Counted from the match, which holds the whole match besides its groups.
    const qsizetype groups = static_cast<qsizetype>(match.ranges.size()) - 1;
    QString result;
    const QString& source = replacementTemplate;
    for (qsizetype index = 0; index < source.size();) {
        const QChar unit = source[index];
        // A backslash that ends the template has nothing to escape and is copied as it is, like a
        // "$" without a digit after it.
        if (unit == u'\\' && index + 1 < source.size()) {
            result += source[index + 1];
            index += 2;
        } else if (unit == u'$' && index + 1 < source.size() && isAsciiDigit(source[index + 1])) {
            // The longest run of digits that still names a group ("$12" is
            // group 1 followed by "2" when there are fewer than 12 groups).
            qsizetype group = source[index + 1].unicode() - u'0';
            index += 2;
            while (index < source.size() && isAsciiDigit(source[index]) &&
                   group * 10 + (source[index].unicode() - u'0') <= groups) {
                group = group * 10 + (source[index].unicode() - u'0');
                ++index;
            }
            // The first digit is taken even if no such group exists: "$3" with one group gives not
            // found here and so inserts nothing.
            const Range captured = match.range(static_cast<size_t>(group));
            if (!captured.isNotFound() && captured.end() <= text.size()) {
                result += text.sliced(captured.location, captured.length);
            }
        } else {
            result += unit;
            ++index;
        }
    }
    return result;
}

// Letters stay bare, since a backslash before one can give it a special meaning. "a.b" becomes
// "a\.b".
QString RegularExpression::escapedPattern(QStringView text) {
    static constexpr QStringView metacharacters = u"\\*?+[](){}^$|./";
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar unit : text) {
        if (metacharacters.contains(unit)) {
            escaped += u'\\';
        }
        escaped += unit;
    }
    return escaped;
}

// Escapes just the two characters replacementString() treats specially: "$5" becomes "\$5", which
// expands to "$5" again.
QString RegularExpression::escapedTemplate(QStringView text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar unit : text) {
        if (unit == u'\\' || unit == u'$') {
            escaped += u'\\';
        }
        escaped += unit;
    }
    return escaped;
}

} // namespace quillmar
