/*
 * Scales animation lengths by one process-wide factor, cutting the result to whole milliseconds:
 * 160 at 0.33 gives 52.
 */
#include "kanban/views/KanbanAnimation.h"

namespace quillmar::kanbananimation {

namespace {
double animationScale = 1;
} // namespace

std::chrono::milliseconds scaled(std::chrono::milliseconds duration) {
    return std::chrono::milliseconds(static_cast<long long>(duration.count() * animationScale));
}

void setScale(double scale) {
    animationScale = scale;
}

} // namespace quillmar::kanbananimation
