#include "platform/core/TextDifference.h"

#include "platform/core/ChangedStretch.h"

#include <QHash>
#include <algorithm>
#include <limits>
#include <optional>

namespace quillmar {

namespace {

// The comparison of one part (the lines, or the characters of one run of
// changed lines) gives up after this many units inserted or removed: the
// steps it remembers grow with the square of this number (4 MB at most).
constexpr std::int64_t maxEditSteps = 1000;
// Nor does the whole difference take more than this many comparison steps,
// some tens of milliseconds where the two texts have little in common.
constexpr std::int64_t workBudget = 20'000'000;
// A run of changed lines longer than this on either side is not compared
// character by character.
constexpr std::int64_t maxRefinedLength = 200'000;

// Units before.. of the old and after.. of the new sequence are equal.
struct CommonRun {
    std::int64_t before;
    std::int64_t after;
    std::int64_t length;
};

// The longest common runs of two sequences of lengths n and m whose elements
// compare with equal(i, j), in order: Myers' greedy algorithm for the
// shortest edit script. None when the script needs more than maxEditSteps or
// the comparison uses up the budget.
template <typename Equal>
std::optional<std::vector<CommonRun>> commonRuns(std::int64_t n, std::int64_t m, const Equal& equal,
                                                 std::int64_t& budget) {
    const std::int64_t maxSteps = std::min(n + m, maxEditSteps);
    const std::int64_t offset = maxSteps + 1;
    // The furthest x reached on each diagonal k = x - y.
    std::vector<std::int64_t> furthest(std::size_t(2 * maxSteps + 3), 0);
    // furthest after each step d, for diagonals -d ... d.
    std::vector<std::vector<std::int32_t>> trace;
    std::optional<std::int64_t> steps;
    for (std::int64_t d = 0; d <= maxSteps && !steps; ++d) {
        for (std::int64_t k = -d; k <= d; k += 2) {
            const bool down = k == -d || (k != d && furthest[std::size_t(offset + k - 1)] <
                                                        furthest[std::size_t(offset + k + 1)]);
            std::int64_t x = down ? furthest[std::size_t(offset + k + 1)]
                                  : furthest[std::size_t(offset + k - 1)] + 1;
            std::int64_t y = x - k;
            const std::int64_t start = x;
            while (x < n && y < m && equal(x, y)) {
                ++x;
                ++y;
            }
            budget -= 1 + x - start;
            furthest[std::size_t(offset + k)] = x;
            if (x >= n && y >= m) {
                steps = d;
                break;
            }
        }
        trace.emplace_back(furthest.begin() + (offset - d), furthest.begin() + (offset + d + 1));
        if (budget < 0) {
            return std::nullopt;
        }
    }
    if (!steps) {
        return std::nullopt;
    }
    // Back from the end: each step came from a neighbouring diagonal of the
    // step before, then followed a run of equal elements.
    std::vector<CommonRun> runs;
    std::int64_t x = n;
    std::int64_t y = m;
    for (std::int64_t d = *steps; d >= 0; --d) {
        const std::int64_t k = x - y;
        std::int64_t previousX = 0;
        std::int64_t previousY = 0;
        std::int64_t startX = 0;
        std::int64_t startY = 0;
        if (d > 0) {
            const auto& previous = trace[std::size_t(d - 1)];
            const auto at = [&](std::int64_t diagonal) {
                return std::int64_t(previous[std::size_t(diagonal + d - 1)]);
            };
            const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
            const std::int64_t previousK = down ? k + 1 : k - 1;
            previousX = at(previousK);
            previousY = previousX - previousK;
            startX = down ? previousX : previousX + 1;
            startY = down ? previousY + 1 : previousY;
        }
        if (x > startX) {
            runs.push_back({startX, startY, x - startX});
        }
        x = previousX;
        y = previousY;
    }
    std::reverse(runs.begin(), runs.end());
    return runs;
}

// Drops the common runs that are chance matches inside rewritten text ("old
// text" and "new" share an "e"): a run no longer than the change on either
// side of it (the larger of what was removed and what was inserted there)
// joins the change, so that a position in rewritten text goes to the end of
// what replaced it instead of clinging to a letter.
void dropChanceMatches(std::vector<CommonRun>& runs, std::int64_t n, std::int64_t m) {
    const auto changeBefore = [&](std::size_t index) {
        const std::int64_t oldStart =
            index == 0 ? 0 : runs[index - 1].before + runs[index - 1].length;
        const std::int64_t newStart =
            index == 0 ? 0 : runs[index - 1].after + runs[index - 1].length;
        return std::max(runs[index].before - oldStart, runs[index].after - newStart);
    };
    const auto changeAfter = [&](std::size_t index) {
        const std::int64_t oldEnd = index + 1 < runs.size() ? runs[index + 1].before : n;
        const std::int64_t newEnd = index + 1 < runs.size() ? runs[index + 1].after : m;
        return std::max(oldEnd - runs[index].before - runs[index].length,
                        newEnd - runs[index].after - runs[index].length);
    };
    // Each drop makes the changes around it larger: look again from the run
    // before it.
    for (std::size_t index = 0; index < runs.size();) {
        if (runs[index].length <= changeBefore(index) && runs[index].length <= changeAfter(index)) {
            runs.erase(runs.begin() + std::ptrdiff_t(index));
            index = index > 0 ? index - 1 : 0;
        } else {
            ++index;
        }
    }
}

// The lines of a text, each with its terminating line feed: line i is
// starts[i] ..< starts[i + 1].
struct DifferenceLines {
    std::vector<qsizetype> starts;
    std::vector<std::size_t> hashes;

    explicit DifferenceLines(QStringView text) {
        qsizetype start = 0;
        while (start < text.size()) {
            const qsizetype feed = text.indexOf(u'\n', start);
            const qsizetype end = feed < 0 ? text.size() : feed + 1;
            starts.push_back(start);
            hashes.push_back(qHash(text.sliced(start, end - start)));
            start = end;
        }
        starts.push_back(text.size());
    }
    std::int64_t count() const { return std::int64_t(hashes.size()); }
    QStringView line(QStringView text, std::int64_t index) const {
        const auto at = std::size_t(index);
        return text.sliced(starts[at], starts[at + 1] - starts[at]);
    }
};

// Adds a stretch, joined with the one before when they meet, unless either
// keeps line numbers: its lines are counted from where it starts.
void appendStretch(std::vector<TextDifference::Stretch>& stretches, Range before, Range after,
                   bool keepsLineNumbers = false) {
    if (before.isEmpty() && after.isEmpty()) {
        return;
    }
    if (!stretches.empty() && stretches.back().before.end() >= before.location &&
        !keepsLineNumbers && !stretches.back().keepsLineNumbers) {
        TextDifference::Stretch& last = stretches.back();
        last.before = Range::fromBounds(last.before.location, before.end());
        last.after = Range::fromBounds(last.after.location, after.end());
        return;
    }
    stretches.push_back({before, after, false, keepsLineNumbers});
}

// The offsets of the text's line feeds.
std::vector<std::uint32_t> lineFeeds(QStringView text) {
    std::vector<std::uint32_t> feeds;
    for (qsizetype feed = text.indexOf(u'\n'); feed >= 0; feed = text.indexOf(u'\n', feed + 1)) {
        feeds.push_back(std::uint32_t(feed));
    }
    return feeds;
}

// The offsets of the second units of the text's surrogate pairs.
std::vector<std::uint32_t> pairEnds(QStringView text) {
    std::vector<std::uint32_t> ends;
    for (qsizetype at = 1; at < text.size(); ++at) {
        if (text[at].isLowSurrogate() && text[at - 1].isHighSurrogate()) {
            ends.push_back(std::uint32_t(at));
        }
    }
    return ends;
}

// Compares the characters of one run of changed lines (before.. and after..
// in the two texts) and adds what differs.
void addChangedCharacters(QStringView oldText, QStringView newText, Range before, Range after,
                          std::int64_t& budget, std::vector<TextDifference::Stretch>& stretches) {
    std::optional<std::vector<CommonRun>> runs;
    if (!before.isEmpty() && !after.isEmpty() && before.length <= maxRefinedLength &&
        after.length <= maxRefinedLength && budget > 0) {
        const QChar* oldUnits = oldText.data() + before.location;
        const QChar* newUnits = newText.data() + after.location;
        runs = commonRuns(
            before.length, after.length,
            [&](std::int64_t i, std::int64_t j) { return oldUnits[i] == newUnits[j]; }, budget);
        if (runs) {
            dropChanceMatches(*runs, before.length, after.length);
        }
    }
    if (!runs) {
        const ChangedStretch change =
            ChangedStretch::between(oldText.sliced(before.location, before.length),
                                    newText.sliced(after.location, after.length));
        appendStretch(stretches, change.oldStretch().shifted(before.location),
                      change.newStretch().shifted(after.location), true);
        return;
    }
    // A stretch that begins or ends inside a surrogate pair takes in the
    // whole pair: the unit beside it is common to both texts.
    const auto addGap = [&](std::int64_t oldStart, std::int64_t oldEnd, std::int64_t newStart,
                            std::int64_t newEnd) {
        if (oldStart == oldEnd && newStart == newEnd) {
            return;
        }
        if (oldStart > before.location && oldText[oldStart - 1].isHighSurrogate()) {
            --oldStart;
            --newStart;
        }
        if (oldEnd < before.end() && oldText[oldEnd].isLowSurrogate()) {
            ++oldEnd;
            ++newEnd;
        }
        appendStretch(stretches, Range::fromBounds(oldStart, oldEnd),
                      Range::fromBounds(newStart, newEnd));
    };
    std::int64_t oldAt = before.location;
    std::int64_t newAt = after.location;
    for (const CommonRun& run : *runs) {
        addGap(oldAt, before.location + run.before, newAt, after.location + run.after);
        oldAt = before.location + run.before + run.length;
        newAt = after.location + run.after + run.length;
    }
    addGap(oldAt, before.end(), newAt, after.end());
}

} // namespace

TextDifference TextDifference::between(QStringView before, QStringView after) {
    TextDifference difference;
    if (before == after) {
        return difference;
    }
    const DifferenceLines oldLines(before);
    const DifferenceLines newLines(after);
    const auto sameLine = [&](std::int64_t oldLine, std::int64_t newLine) {
        return oldLines.hashes[std::size_t(oldLine)] == newLines.hashes[std::size_t(newLine)] &&
               oldLines.line(before, oldLine) == newLines.line(after, newLine);
    };
    // Most changes touch a few lines: the lines both texts start and end with
    // are left out of the comparison.
    std::int64_t head = 0;
    const std::int64_t shorter = std::min(oldLines.count(), newLines.count());
    while (head < shorter && sameLine(head, head)) {
        ++head;
    }
    std::int64_t tail = 0;
    while (tail < shorter - head &&
           sameLine(oldLines.count() - 1 - tail, newLines.count() - 1 - tail)) {
        ++tail;
    }
    const std::int64_t oldCount = oldLines.count() - head - tail;
    const std::int64_t newCount = newLines.count() - head - tail;
    std::int64_t budget = workBudget;
    std::vector<CommonRun> runs =
        commonRuns(
            oldCount, newCount,
            [&](std::int64_t i, std::int64_t j) { return sameLine(head + i, head + j); }, budget)
            .value_or(std::vector<CommonRun>());
    runs.push_back({oldCount, newCount, 0});

    const auto oldOffset = [&](std::int64_t line) {
        return std::int64_t(oldLines.starts[std::size_t(head + line)]);
    };
    const auto newOffset = [&](std::int64_t line) {
        return std::int64_t(newLines.starts[std::size_t(head + line)]);
    };
    std::int64_t oldLine = 0;
    std::int64_t newLine = 0;
    for (const CommonRun& run : runs) {
        if (run.before > oldLine || run.after > newLine) {
            addChangedCharacters(before, after,
                                 Range::fromBounds(oldOffset(oldLine), oldOffset(run.before)),
                                 Range::fromBounds(newOffset(newLine), newOffset(run.after)),
                                 budget, difference.stretches_);
        }
        oldLine = run.before + run.length;
        newLine = run.after + run.length;
    }

    for (Stretch& stretch : difference.stretches_) {
        // Whole lines inserted at the start of a line of the old text go
        // above it, also at the end of the text: a caret at that start stays
        // with its line, the empty last line too.
        const std::int64_t at = stretch.before.location;
        stretch.insertsLinesAbove = stretch.before.isEmpty() &&
                                    (at == 0 || before[at - 1] == u'\n') &&
                                    after[stretch.after.end() - 1] == u'\n';
        constexpr std::int64_t longestCounted = std::numeric_limits<std::uint32_t>::max();
        stretch.keepsLineNumbers = stretch.keepsLineNumbers &&
                                   stretch.before.length <= longestCounted &&
                                   stretch.after.length <= longestCounted;
        if (stretch.keepsLineNumbers) {
            const QStringView replacement =
                after.sliced(stretch.after.location, stretch.after.length);
            difference.lineBreaks_[stretch.before.location] = {
                lineFeeds(before.sliced(stretch.before.location, stretch.before.length)),
                lineFeeds(replacement), pairEnds(replacement)};
        }
    }
    return difference;
}

std::int64_t TextDifference::map(std::int64_t location, Side side) const {
    const auto next = std::lower_bound(
        stretches_.begin(), stretches_.end(), location,
        [](const Stretch& stretch, std::int64_t at) { return stretch.before.location < at; });
    if (next != stretches_.end() && next->before.location == location && next->before.isEmpty() &&
        (side == Side::after || (side == Side::caret && next->insertsLinesAbove))) {
        return next->after.end();
    }
    if (next == stretches_.begin()) {
        return location;
    }
    const Stretch& previous = *std::prev(next);
    if (location < previous.before.end()) {
        return previous.keepsLineNumbers ? mapByLine(previous, location) : previous.after.end();
    }
    return location - previous.before.end() + previous.after.end();
}

std::int64_t TextDifference::mapByLine(const Stretch& stretch, std::int64_t location) const {
    const LineBreaks& breaks = lineBreaks_.at(stretch.before.location);
    const auto offset = std::uint32_t(location - stretch.before.location);
    // The line feeds before the position count its line; its first line
    // starts where the stretch does, as the text before it is the same.
    const auto line =
        std::size_t(std::lower_bound(breaks.before.begin(), breaks.before.end(), offset) -
                    breaks.before.begin());
    const std::int64_t column =
        std::int64_t(offset) - (line == 0 ? 0 : std::int64_t(breaks.before[line - 1]) + 1);
    const std::size_t target = std::min(line, breaks.after.size());
    const std::int64_t start = target == 0 ? 0 : std::int64_t(breaks.after[target - 1]) + 1;
    const std::int64_t end =
        target < breaks.after.size() ? std::int64_t(breaks.after[target]) : stretch.after.length;
    std::int64_t mapped = std::min(start + column, end);
    if (std::binary_search(breaks.pairEndsAfter.begin(), breaks.pairEndsAfter.end(),
                           std::uint32_t(mapped))) {
        --mapped;
    }
    return stretch.after.location + mapped;
}

std::int64_t TextDifference::mapLocation(std::int64_t location, Caret caret) const {
    return map(location, caret == Caret::typing ? Side::caret : Side::after);
}

Range TextDifference::mapRange(Range range, Caret caret) const {
    if (range.isEmpty()) {
        return Range(mapLocation(range.location, caret), 0);
    }
    // What is inserted at either end of a selection stays outside it.
    const std::int64_t start = map(range.location, Side::after);
    return Range::fromBounds(start, std::max(start, map(range.end(), Side::before)));
}

std::vector<Range> TextDifference::mapRanges(const std::vector<Range>& ranges, Caret caret) const {
    std::vector<Range> mapped;
    mapped.reserve(ranges.size());
    for (const Range range : ranges) {
        mapped.push_back(mapRange(range, caret));
    }
    return mapped;
}

} // namespace quillmar
