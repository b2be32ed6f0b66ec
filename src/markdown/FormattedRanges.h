#pragma once

#include "platform/core/Range.h"

#include <QList>

namespace quillmar {

// A set of text stretches kept as a sorted list of non-empty, non-overlapping
// ranges: the editor's record of which stretches of a long note are already
// formatted (and which are pinned), moved along with every edit. insert()
// merges what it touches; remove() and applyEdit() may leave two ranges
// touching.
class FormattedRanges {
public:
    const QList<Range>& ranges() const { return ranges_; }

    void insert(Range range);
    void remove(Range range);
    // The parts of range that no stored range covers, in text order.
    QList<Range> uncoveredRanges(Range range) const;
    // Moves the set along with an edit, given as the text storage reports it:
    // the edited range in the new text and the change in length. The edited
    // characters are left uncovered.
    void applyEdit(Range editedRange, qsizetype changeInLength);

    friend bool operator==(const FormattedRanges&, const FormattedRanges&) = default;

private:
    QList<Range> ranges_;
};

} // namespace quillmar
