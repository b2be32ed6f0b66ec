#pragma once

#include "markdown/MDToken.h"
#include "platform/core/Range.h"
#include "storage/Settings.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace quillmar {

// The edit behind a checklist click: toggles the box and, unless checked items
// stay in place, moves the checked items of the box's list to its top or its
// bottom, as one replacement. The selections are mapped into the edited text
// so that carets and selections stay on their items. Reads the text only.
//
// A list is the run of lines around the clicked line that have its indent and
// a box, with the deeper-indented lines under each travelling along; a blank
// line, a heading, a code block or a line of another shape ends it.
class MarkdownChecklistSorter {
public:
    MarkdownChecklistSorter() = delete;

    struct Line {
        Range range;        // terminator included
        Range contentRange; // terminator excluded
        int indent = 0;     // spaces 1, tabs 4, zero-width characters 0
        bool isBlank = false;
    };
    struct Checkbox {
        Range markerRange; // the character between the brackets
        bool isChecked = false;
    };
    struct Item {
        Range range; // the item line to the content end of its last nested line
        QString replacement;
        bool isChecked = false;
    };
    struct Separator {
        Range range; // normally one line terminator; empty at a text end
        QString text;
    };
    // Where a piece of old text lands in the edited text (equal lengths).
    struct RangeMapping {
        Range oldRange;
        Range newRange;
        bool mapsEndBoundary = false; // a caret at the old end follows to the new end
    };
    struct Result {
        Range range;
        QString replacement;
        QList<Range> selectedRanges;
        friend bool operator==(const Result&, const Result&) = default;
    };

    // The edit for a click on the checkbox token whose range is exactly range;
    // none when no such token exists or a range lies outside the text.
    static std::optional<Result> sort(const QString& text, Range range,
                                      Settings::ChecklistCheckedPlacement placement,
                                      const QList<Range>& selectedRanges);

    // Every token of a text, in text order.
    static QList<MDToken> allTokens(const QString& text);
    // The box of a checkbox token of text, or none.
    static std::optional<Checkbox> checkbox(const MDToken& token, QStringView text);
    // The lines of text in order; none for an empty text.
    static QList<Line> lines(QStringView text);
    // The line whose range contains location.
    static std::optional<qsizetype> lineIndex(std::int64_t location, const QList<Line>& lines);
    // Sorted by location, empty ranges dropped, overlapping or touching merged.
    static QList<Range> mergedRanges(QList<Range> ranges);
    // The selections after an edit of editRange that moves the mapped pieces;
    // the text length does not change.
    static QList<Range> mapSelections(const QList<Range>& selections, Range editRange,
                                      const QList<RangeMapping>& mappings);
};

} // namespace quillmar
