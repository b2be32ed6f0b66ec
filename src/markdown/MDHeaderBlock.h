#pragma once

#include "platform/core/Range.h"

#include <QString>

namespace quillmar {

// One heading and the text it can fold (UTF-16 ranges of the whole text).
struct MDHeaderBlock {
    // Stable within the document: the heading's # run as "location:length";
    // the key under which the folded state is remembered per file.
    QString id;
    int level = 0;
    Range markerRange;
    // The heading's line without its terminator.
    Range lineRange;
    // What folds under the heading; empty when there is nothing to fold.
    Range bodyRange;
    bool isCollapsed = false;

    // The id of the heading whose # run is markerRange.
    static QString idOf(Range markerRange) {
        return QString::number(markerRange.location) + u':' + QString::number(markerRange.length);
    }
    // The block moved by delta along with its heading.
    MDHeaderBlock shifted(std::int64_t delta) const {
        MDHeaderBlock block = *this;
        block.markerRange = markerRange.shifted(delta);
        block.lineRange = lineRange.shifted(delta);
        block.bodyRange = bodyRange.shifted(delta);
        block.id = idOf(block.markerRange);
        return block;
    }

    friend bool operator==(const MDHeaderBlock&, const MDHeaderBlock&) = default;
};

} // namespace quillmar
