/*
 * Computes the text change and the new selection for inserting a Markdown construct. make() clamps
 * the selection, trims line breaks from its ends and then picks one of two paths: selectionEdit()
 * wraps visible text, while insertionEdit() puts a template at the selection's end. Both express
 * the replaced range in the old text and the new selection in the edited text, so each offset has
 * to count the units added before it. The small helpers above them handle line breaks, indentation
 * and the conversion of single lines.
 */
#include "markdown/MarkdownInsertEdit.h"

#include "markdown/MarkdownCharacters.h"
#include "platform/core/LineRanges.h"
#include "platform/core/RegularExpression.h"

#include <QStringList>
#include <algorithm>
#include <initializer_list>

namespace quillmar {

using namespace Qt::StringLiterals;

namespace {

// The template of an empty two-column table (71 units); each cell is eight
// characters wide between its bars.
constexpr QStringView tableTemplate = u"| Column 1 | Column 2 |\n"
                                      u"| -------- | -------- |\n"
                                      u"|          |          |";

// An index outside the text gives false, so callers may ask about the unit before the first or
// after the last one.
bool isNewlineAt(QStringView text, qsizetype index) {
    return index >= 0 && index < text.size() && !text[index].isSurrogate() &&
           markdown::isLineBreak(text[index].unicode());
}

// "\n" where a template would otherwise join the text before it on one line.
QString leadingBreak(QStringView text, qsizetype position) {
    return position >= 1 && !isNewlineAt(text, position - 1) ? u"\n"_s : QString();
}

// "\n" where text follows the template on the same line.
QString trailingBreak(QStringView text, qsizetype position) {
    return position < text.size() && !isNewlineAt(text, position) ? u"\n"_s : QString();
}

QString joined(std::initializer_list<QStringView> parts) {
    QString result;
    for (const QStringView part : parts) {
        result.append(part);
    }
    return result;
}

bool hasVisibleCharacter(QStringView text) {
    return std::ranges::any_of(text, [](QChar c) { return !c.isSpace(); });
}

// A line split into its leading spaces and tabs and the rest.
std::pair<QStringView, QStringView> splitIndent(QStringView line) {
    qsizetype index = 0;
    while (index < line.size() && (line[index] == u' ' || line[index] == u'\t')) {
        ++index;
    }
    // Both parts are views into the line's own characters and are valid only as long as those are.
    return {line.first(index), line.sliced(index)};
}

// A list marker, a space, a box holding a space, x or X, and a space.
bool isChecklistItem(QStringView rest) {
    // The pattern is anchored at the start, so the indent must be split off first. It is compiled
    // once, on the first call.
    static const RegularExpression pattern = *RegularExpression::create(u"^[-*+] \\[[ xX]\\] "_s);
    return pattern.firstMatch(rest).has_value();
}

bool isListItem(QStringView rest) {
    static const RegularExpression pattern = *RegularExpression::create(u"^[-*+] "_s);
    return pattern.firstMatch(rest).has_value();
}

// Turns "  - milk" into "  - [ ] milk" and "milk" into "- [ ] milk". The checklist test must come
// before the list test, because "- [ ] milk" also matches a plain list item and would get a second
// box.
QString checklistLine(QStringView line) {
    const auto [indent, rest] = splitIndent(line);
    if (!hasVisibleCharacter(rest) || isChecklistItem(rest)) {
        return line.toString();
    }
    if (isListItem(rest)) {
        return joined({indent, rest.first(2), u"[ ] ", rest.sliced(2)});
    }
    return joined({indent, u"- [ ] ", rest});
}

// Blank lines and lines that already start with "#" after their indent stay as they are, so
// repeating the command does not stack markers.
QString headingLine(QStringView line) {
    const auto [indent, rest] = splitIndent(line);
    if (!hasVisibleCharacter(rest) || rest.startsWith(u'#')) {
        return line.toString();
    }
    return joined({indent, u"# ", rest});
}

// Each line of the text converted, joined again.
template <typename Convert> QString convertedLines(QStringView text, Convert convert) {
    QStringList lines;
    // Empty lines are kept by the split and the join, so the number of lines does not change: as
    // headings, "a\n\nb" becomes "# a\n\n# b".
    for (const QStringView line : text.split(u'\n')) {
        lines.append(convert(line));
    }
    return lines.join(u'\n');
}

// From the start of the range's first line to the contents end of its last.
Range lineSpan(QStringView text, Range range) {
    const LineBounds bounds = lineBounds(text, range);
    return Range::fromBounds(bounds.start, bounds.contentsEnd);
}

// Any other character resets the run: "a``b`" gives 2.
qsizetype longestBacktickRun(QStringView text) {
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Expects a trimmed range inside the text that holds a visible character, as make() ensures. Media
// and table have no wrapping form and would give an empty edit.
MarkdownInsertEdit selectionEdit(MarkdownInsertItem item, QStringView text, Range trimmed) {
    const QStringView selected = text.sliced(trimmed.location, trimmed.length);
    const std::int64_t start = trimmed.location;
    switch (item) {
    case MarkdownInsertItem::link:
        // Selects "url" for typing over. The 3 counts "[" before the text and "](" after it: a
        // word at 10 of length 4 ends at 14, and "url" starts at 17.
        return {trimmed, joined({u"[", selected, u"](url)"}), Range(trimmed.end() + 3, 3)};
    case MarkdownInsertItem::checkbox:
    case MarkdownInsertItem::header: {
        // The range grows to whole lines, because the markers belong after each line's indent and
        // not at the point where the selection happens to begin.
        const Range span = lineSpan(text, trimmed);
        const QStringView lines = text.sliced(span.location, span.length);
        const QString replacement = item == MarkdownInsertItem::checkbox
                                        ? convertedLines(lines, checklistLine)
                                        : convertedLines(lines, headingLine);
        return {span, replacement, Range(span.location, replacement.size())};
    }
    case MarkdownInsertItem::codeBlock: {
        // A selection over several lines is fenced as whole lines. Within a single line only the
        // selected part is fenced, and the breaks before and after it move the fences onto lines
        // of their own.
        const Range range = selected.contains(u'\n') ? lineSpan(text, trimmed) : trimmed;
        const QString before = leadingBreak(text, range.location);
        const QString replacement =
            joined({before, u"```\n", text.sliced(range.location, range.length), u"\n```",
                    trailingBreak(text, range.end())});
        // The 4 skips "```\n", so the code itself stays selected. For "cd" in "ab cd", location 3
        // plus one leading break plus 4 gives 8.
        return {range, replacement, Range(range.location + before.size() + 4, range.length)};
    }
    case MarkdownInsertItem::inlineCode: {
        // The fence is one backtick longer than any run inside, so the content cannot close it:
        // "a`b" gets two.
        const QString fence(longestBacktickRun(selected) + 1, u'`');
        // Without the space, a backtick at the edge of the selection would merge with the fence.
        const QString pad =
            selected.startsWith(u'`') || selected.endsWith(u'`') ? u" "_s : QString();
        return {trimmed, joined({fence, pad, selected, pad, fence}),
                Range(start + fence.size() + pad.size(), trimmed.length)};
    }
    case MarkdownInsertItem::media:
    case MarkdownInsertItem::table:
        break;
    }
    return {};
}

MarkdownInsertEdit insertionEdit(MarkdownInsertItem item, QStringView text, std::int64_t end) {
    const QString before = leadingBreak(text, end);
    const QString after = trailingBreak(text, end);
    // Where the template starts once a leading break, if any, has been added; the selections below
    // count from here. Link and inline code sit within a line, so they add no breaks and count
    // from end.
    const std::int64_t body = end + before.size();
    const Range at(end, 0);
    switch (item) {
    case MarkdownInsertItem::link:
        return {at, u"[Link](url)"_s, Range(end + 1, 4)};
    case MarkdownInsertItem::checkbox:
        return {at, joined({before, u"- [ ] ", after}), Range(body + 6, 0)};
    case MarkdownInsertItem::media:
        return {at, joined({before, u"![]()", after}), Range(body + 2, 0)};
    case MarkdownInsertItem::header:
        return {at, joined({before, u"# Header", after}), Range(body + 2, 6)};
    case MarkdownInsertItem::codeBlock:
        // The caret goes past "```\n", onto the empty line between the fences.
        return {at, joined({before, u"```\n\n```", after}), Range(body + 4, 0)};
    case MarkdownInsertItem::inlineCode:
        return {at, u"``"_s, Range(end + 1, 0)};
    case MarkdownInsertItem::table: {
        // The table always ends its last row with a line break.
        const QString suffix = isNewlineAt(text, end) ? QString() : u"\n"_s;
        // The 1 steps past the last row onto the break that follows it, either added as suffix or
        // already in the text. In an empty text the caret lands at 71 + 1 = 72.
        return {at, joined({before, tableTemplate, suffix}),
                Range(body + tableTemplate.size() + 1, 0)};
    }
    }
    return {};
}

} // namespace

MarkdownInsertEdit MarkdownInsertEdit::make(MarkdownInsertItem item, QStringView text,
                                            Range selectedRange) {
    const std::int64_t length = text.size();
    // The location is clamped first, then the length is cut to what remains after it: in a text of
    // 10 units, location 8 with length 5 becomes 8 to 10.
    const std::int64_t location = std::clamp<std::int64_t>(selectedRange.location, 0, length);
    const std::int64_t clampedLength =
        std::min(std::max<std::int64_t>(selectedRange.length, 0), length - location);
    const std::int64_t end = location + clampedLength;

    std::int64_t trimmedStart = location;
    std::int64_t trimmedEnd = end;
    // A selection of nothing but line breaks is used up by this loop and leaves an empty range,
    // which leads to an insertion.
    while (trimmedStart < trimmedEnd && isNewlineAt(text, trimmedStart)) {
        ++trimmedStart;
    }
    while (trimmedEnd > trimmedStart && isNewlineAt(text, trimmedEnd - 1)) {
        --trimmedEnd;
    }
    const Range trimmed = Range::fromBounds(trimmedStart, trimmedEnd);
    const bool wrapsSelection = item != MarkdownInsertItem::media &&
                                item != MarkdownInsertItem::table && trimmed.length >= 1 &&
                                hasVisibleCharacter(text.sliced(trimmed.location, trimmed.length));
    // The insertion uses the untrimmed end, so selected blank text stays in place before the
    // template.
    return wrapsSelection ? selectionEdit(item, text, trimmed) : insertionEdit(item, text, end);
}

} // namespace quillmar
