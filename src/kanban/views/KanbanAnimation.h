#pragma once

#include <chrono>

namespace quillmar::kanbananimation {

// The board's animation lengths: hover fades and drop previews, and the
// dimming of a dragged card or column.
inline constexpr std::chrono::milliseconds fadeDuration{160};
inline constexpr std::chrono::milliseconds dragDimDuration{120};
// Alpha of a card or column while it is dragged.
inline constexpr double draggedAlpha = 0.32;

// A duration scaled by the process-wide factor (1 by default); tests set 0,
// which makes every change immediate.
std::chrono::milliseconds scaled(std::chrono::milliseconds duration);
void setScale(double scale);

} // namespace quillmar::kanbananimation
