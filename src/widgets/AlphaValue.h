#pragma once

#include <functional>

class QWidget;

namespace quillmar {

// The opacity of a view as a whole (1 when never set), through an opacity
// effect on the view.
double alphaValue(const QWidget* view);
// Sets the opacity at once, or animates to it over durationSeconds; a new
// call replaces a running animation. completion runs once the opacity is
// reached, not when a later call replaced the animation.
void setAlphaValue(QWidget* view, double alpha, double durationSeconds = 0,
                   const std::function<void()>& completion = {});

} // namespace quillmar
