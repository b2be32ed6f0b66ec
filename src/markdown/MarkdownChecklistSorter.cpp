/*
 * Turns a click on a checkbox into a single text replacement. sort() finds the clicked token and
 * prepares a plain one-character toggle, which it falls back to when nothing is to be moved.
 * Otherwise it combines the lines with the tokens to find the surrounding list, cuts it into items
 * and separators, reorders the items and maps the selections through the same pieces. The edit
 * keeps the text length, so positions outside the list need no mapping. No state is kept between
 * calls.
 */
#include "markdown/MarkdownChecklistSorter.h"

#include "markdown/MDMarkdownParser.h"
#include "markdown/MarkdownCharacters.h"
#include "platform/core/LineRanges.h"

#include <QSet>
#include <algorithm>

namespace quillmar {

namespace {

// Comparing the length with what remains after location avoids a sum that could overflow. An empty
// range at the very end of the text is accepted.
bool liesInText(Range range, std::int64_t length) {
    return !range.isNotFound() && range.location >= 0 && range.length >= 0 &&
           range.location <= length && range.length <= length - range.location;
}

QString textOf(QStringView text, Range range) {
    return text.mid(range.location, range.length).toString();
}

} // namespace

QList<MDToken> MarkdownChecklistSorter::allTokens(const QString& text) {
    MDMarkdownParser parser;
    parser.setContent(text);
    return parser.tokenizeAll();
}

// Takes the first bracket triple within the token. For a token at 10 that reads "- [x]" the
// bracket is at index 2, so the marker range starts at 13 and the box is checked.
std::optional<MarkdownChecklistSorter::Checkbox>
MarkdownChecklistSorter::checkbox(const MDToken& token, QStringView text) {
    const Range range = token.range();
    if (token.kind() != MDTokenKind::checkbox || !liesInText(range, text.size())) {
        return std::nullopt;
    }
    const QStringView tokenText = text.mid(range.location, range.length);
    for (qsizetype index = 0; index + 3 <= tokenText.size(); ++index) {
        const char16_t mark = tokenText[index + 1].unicode();
        if (tokenText[index] == u'[' && tokenText[index + 2] == u']' &&
            (mark == u' ' || mark == u'x' || mark == u'X')) {
            return Checkbox{Range(range.location + index + 1, 1), mark != u' '};
        }
    }
    return std::nullopt;
}

// Each round starts where the last line ended, so the ranges adjoin and lineIndex() can search
// them. A text that ends in a terminator gets no empty last line: "a\n" yields one line.
QList<MarkdownChecklistSorter::Line> MarkdownChecklistSorter::lines(QStringView text) {
    QList<Line> result;
    qsizetype start = 0;
    while (start < text.size()) {
        const LineBounds bounds = lineBounds(text, Range(start, 0));
        Line line;
        line.range = Range::fromBounds(start, bounds.end);
        line.contentRange = Range::fromBounds(start, bounds.contentsEnd);
        qsizetype index = start;
        // Stops at the first character that is no indentation, so "\t x" has indent 5. Reaching
        // the content end means the line is blank.
        for (; index < bounds.contentsEnd; ++index) {
            const int width = markdown::indentationWidth(text[index].unicode());
            if (width < 0) {
                break;
            }
            line.indent += width;
        }
        line.isBlank = index == bounds.contentsEnd;
        result.append(line);
        start = bounds.end;
    }
    return result;
}

std::optional<qsizetype> MarkdownChecklistSorter::lineIndex(std::int64_t location,
                                                            const QList<Line>& lines) {
    const auto found = std::ranges::upper_bound(lines, location, {},
                                                [](const Line& line) { return line.range.end(); });
    if (found == lines.end() || !found->range.containsLocation(location)) {
        return std::nullopt;
    }
    return found - lines.begin();
}

// Sorting first means each range needs comparing only with the last merged one. Ranges 5 to 7, 0
// to 3 and 3 to 4 become 0 to 4 and 5 to 7.
QList<Range> MarkdownChecklistSorter::mergedRanges(QList<Range> ranges) {
    ranges.removeIf([](Range range) { return range.length == 0; });
    std::ranges::stable_sort(ranges, {}, &Range::location);
    QList<Range> merged;
    for (const Range range : ranges) {
        if (!merged.isEmpty() && range.location <= merged.back().end()) {
            merged.back() = merged.back().united(range);
        } else {
            merged.append(range);
        }
    }
    return merged;
}

// A caret maps to one caret, but a selection is cut along the mapped pieces and may come back as
// several ranges, so the result can be longer than the input.
QList<Range> MarkdownChecklistSorter::mapSelections(const QList<Range>& selections, Range editRange,
                                                    const QList<RangeMapping>& mappings) {
    QList<Range> result;
    for (const Range selection : selections) {
        const std::int64_t start = selection.location;
        if (selection.length == 0) {
            std::int64_t mapped = start;
            if (start >= editRange.location && start <= editRange.end()) {
                // The end of an item is also the start of the separator after it, so the item's
                // end is tried first. When "- [ ] a" at 0 to 7 moves to 8 to 15, a caret at 7
                // follows to 15; the separator's mapping would leave it at 7.
                const auto atEnd = std::ranges::find_if(mappings, [&](const RangeMapping& m) {
                    return m.mapsEndBoundary && m.oldRange.end() == start;
                });
                const auto inside = std::ranges::find_if(mappings, [&](const RangeMapping& m) {
                    return m.oldRange.containsLocation(start);
                });
                if (atEnd != mappings.end()) {
                    mapped = atEnd->newRange.end();
                } else if (inside != mappings.end()) {
                    mapped = inside->newRange.location + (start - inside->oldRange.location);
                }
            }
            result.append(Range(mapped, 0));
            continue;
        }
        QList<Range> pieces;
        // The parts before and after the edit are kept as they are, and the part inside is
        // translated mapping by mapping.
        if (start < editRange.location) {
            pieces.append(Range::fromBounds(start, std::min(editRange.location, selection.end())));
        }
        for (const RangeMapping& mapping : mappings) {
            const Range overlap = selection.intersection(mapping.oldRange);
            if (overlap.length > 0) {
                pieces.append(Range(mapping.newRange.location +
                                        (overlap.location - mapping.oldRange.location),
                                    overlap.length));
            }
        }
        if (editRange.end() < selection.end()) {
            pieces.append(Range::fromBounds(std::max(start, editRange.end()), selection.end()));
        }
        // Pieces that land side by side are joined again, so a selection over the whole list stays
        // one range.
        result.append(mergedRanges(pieces));
    }
    // Moved pieces may now lie in another order than the selections they came from.
    std::ranges::stable_sort(result, {}, &Range::location);
    return result;
}

// A bad range or a click that matches no checkbox gives none. Once the box is found, each later
// exit returns at least the toggle.
std::optional<MarkdownChecklistSorter::Result>
MarkdownChecklistSorter::sort(const QString& text, Range range,
                              Settings::ChecklistCheckedPlacement placement,
                              const QList<Range>& selectedRanges) {
    const std::int64_t length = text.size();
    if (!liesInText(range, length) ||
        !std::ranges::all_of(selectedRanges, [&](Range r) { return liesInText(r, length); })) {
        return std::nullopt;
    }
    const QList<MDToken> tokens = allTokens(text);
    const auto clicked = std::ranges::find_if(tokens, [&](const MDToken& token) {
        return token.kind() == MDTokenKind::checkbox && token.range() == range;
    });
    if (clicked == tokens.end()) {
        return std::nullopt;
    }
    const std::optional<Checkbox> box = checkbox(*clicked, text);
    if (!box) {
        return std::nullopt;
    }
    const QChar newMark = box->isChecked ? u' ' : u'x';
    // One character replaces one, so the selections can be passed on unchanged.
    const Result toggle{box->markerRange, QString(newMark), selectedRanges};
    if (placement == Settings::ChecklistCheckedPlacement::doNotMove) {
        return toggle;
    }

    const QList<Line> allLines = lines(text);
    const std::optional<qsizetype> toggledLine = lineIndex(range.location, allLines);
    if (!toggledLine) {
        return toggle;
    }
    QSet<qsizetype> headingLines;
    QSet<qsizetype> codeLines;
    QHash<qsizetype, Checkbox> checkboxLines;
    for (const MDToken& token : tokens) {
        if (token.kind() == MDTokenKind::h) {
            if (const auto line = lineIndex(token.range().location, allLines)) {
                headingLines.insert(*line);
            }
        } else if (token.kind() == MDTokenKind::codeBlock) {
            // The lines from the block's first one while they overlap it.
            const auto first =
                std::ranges::upper_bound(allLines, token.range().location, {},
                                         [](const Line& line) { return line.range.end(); });
            for (auto line = first; line != allLines.end() && line->range.intersects(token.range());
                 ++line) {
                codeLines.insert(line - allLines.begin());
            }
        } else if (token.kind() == MDTokenKind::checkbox) {
            const auto line = lineIndex(token.range().location, allLines);
            const auto lineBox = checkbox(token, text);
            // If a line has several boxes, the first one in token order decides whether its item
            // counts as checked.
            if (line && lineBox && !checkboxLines.contains(*line)) {
                checkboxLines.insert(*line, *lineBox);
            }
        }
    }
    if (!checkboxLines.contains(*toggledLine)) {
        return toggle;
    }
    const auto endsList = [&](qsizetype line) {
        return allLines[line].isBlank || headingLines.contains(line) || codeLines.contains(line);
    };

    // The list around the toggled line: its siblings at the same indent, with
    // the deeper lines nested under them.
    const int indent = allLines[*toggledLine].indent;
    // Walks up past deeper lines without moving top, which changes only at a sibling with a box.
    // Deeper lines above the first sibling therefore stay out of the list.
    qsizetype top = *toggledLine;
    for (qsizetype line = *toggledLine - 1; line >= 0; --line) {
        if (endsList(line)) {
            break;
        }
        if (allLines[line].indent > indent) {
            continue;
        }
        if (allLines[line].indent == indent && checkboxLines.contains(line)) {
            top = line;
            continue;
        }
        break;
    }
    // Walks down from top and collects the siblings. lastLine also advances over deeper lines, so
    // the nested lines of the last item are included.
    QList<qsizetype> itemLines;
    qsizetype lastLine = top;
    for (qsizetype line = top; line < allLines.size(); ++line) {
        if (endsList(line)) {
            break;
        }
        if (allLines[line].indent == indent && checkboxLines.contains(line)) {
            itemLines.append(line);
        } else if (allLines[line].indent <= indent) {
            break;
        }
        lastLine = line;
    }
    // The walk up does not test the toggled line itself. If that line ends a list, the walk down
    // stops there and it is missing here; returning also keeps front() below from being called on
    // an empty list.
    if (!itemLines.contains(*toggledLine)) {
        return toggle;
    }
    const std::int64_t listStart = allLines[itemLines.front()].range.location;
    const std::int64_t listEnd = allLines[lastLine].range.end();

    QList<Item> items;
    QList<Separator> separators;
    // An item runs to the content end of its last nested line, and the rest up to the next item is
    // its separator. In "- [ ] a\n- [ ] b" the items are 0 to 7 and 8 to 15, and the separators 7
    // to 8 and the empty 15 to 15.
    for (qsizetype k = 0; k < itemLines.size(); ++k) {
        const bool isLast = k + 1 == itemLines.size();
        const std::int64_t start = allLines[itemLines[k]].range.location;
        const std::int64_t next = isLast ? listEnd : allLines[itemLines[k + 1]].range.location;
        const qsizetype itemLastLine = isLast ? lastLine : itemLines[k + 1] - 1;
        const std::int64_t contentEnd = allLines[itemLastLine].contentRange.end();
        if (start >= contentEnd || next < contentEnd) {
            return toggle;
        }
        Item item{Range::fromBounds(start, contentEnd),
                  textOf(text, Range::fromBounds(start, contentEnd)),
                  checkboxLines.value(itemLines[k]).isChecked};
        // The new mark goes into the item's own text, so toggling and moving form one edit. It
        // replaces a single unit, which keeps the item's length.
        if (itemLines[k] == *toggledLine) {
            const std::int64_t marker = box->markerRange.location - start;
            if (marker < 0 || marker >= item.replacement.size()) {
                return toggle;
            }
            item.replacement[marker] = newMark;
            item.isChecked = !box->isChecked;
        }
        items.append(item);
        const Range separator = Range::fromBounds(contentEnd, next);
        separators.append(Separator{separator, textOf(text, separator)});
    }

    QList<Item> ordered;
    const bool checkedFirst = placement == Settings::ChecklistCheckedPlacement::top;
    // Two passes keep the order within each group. With placement at the bottom, toggling a in the
    // list a, checked b, c gives c, a, b.
    for (const bool checked : {checkedFirst, !checkedFirst}) {
        for (const Item& item : items) {
            if (item.isChecked == checked) {
                ordered.append(item);
            }
        }
    }
    // Start locations are unique per item, so equal sequences mean that nothing moved and the
    // small toggle edit is enough.
    if (std::ranges::equal(
            ordered, items, {}, [](const Item& item) { return item.range.location; },
            [](const Item& item) { return item.range.location; })) {
        return toggle;
    }

    QList<RangeMapping> mappings;
    QString replacement;
    std::int64_t write = listStart;
    // Items move but separators keep their position in the list, so a last line without a
    // terminator still has none after the reordering. Separators of different lengths do no harm,
    // as write advances by the actual lengths.
    for (qsizetype position = 0; position < ordered.size(); ++position) {
        const Item& item = ordered[position];
        if (item.replacement.size() != item.range.length) {
            return toggle;
        }
        mappings.append({item.range, Range(write, item.range.length), true});
        replacement += item.replacement;
        write += item.range.length;
        const Separator& separator = separators[position];
        if (separator.text.size() != separator.range.length) {
            return toggle;
        }
        if (separator.range.length >= 1) {
            mappings.append({separator.range, Range(write, separator.range.length), false});
        }
        replacement += separator.text;
        write += separator.range.length;
    }
    // The pieces must fill the old list span exactly, because mapSelections() leaves positions
    // after the edit where they are.
    if (write != listEnd) {
        return toggle;
    }
    const Range editRange = Range::fromBounds(listStart, listEnd);
    return Result{editRange, replacement, mapSelections(selectedRanges, editRange, mappings)};
}

} // namespace quillmar
