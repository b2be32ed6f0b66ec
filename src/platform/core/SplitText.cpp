#include "platform/core/SplitText.h"

#include <algorithm>

namespace quillmar {

QString SplitText::copy(Range range) const {
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, size());
    const qsizetype end = std::clamp<qsizetype>(range.end(), start, size());
    const qsizetype split = head_.size();
    QString result;
    result.reserve(end - start);
    if (start < split)
        result.append(head_.sliced(start, std::min(end, split) - start));
    if (end > split) {
        const qsizetype from = std::max(start, split) - split;
        result.append(tail_.sliced(from, end - split - from));
    }
    return result;
}

} // namespace quillmar
