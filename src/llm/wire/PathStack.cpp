/*
 * Copies the borrowed steps of a walk, outermost first, into a path that owns its texts.
 */
#include "llm/wire/PathStack.h"

namespace quillmar::wire {

CodingPath PathStack::codingPath() const {
    CodingPath path;
    path.reserve(steps_.size());
    for (const Step& step : steps_) {
        // An element step holds an index from 0 up; a member step holds -1.
        if (step.index >= 0)
            path.push_back(CodingKey::index(step.index));
        else
            path.push_back(
                CodingKey::member(QString::fromUtf8(step.key.data(), qsizetype(step.key.size()))));
    }
    return path;
}

} // namespace quillmar::wire
