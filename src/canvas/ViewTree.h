#pragma once

#include <QPointF>
#include <vector>

class QWidget;

namespace quillmar {

// Every view of root's tree whose bounds hold the point (in root's unflipped
// coordinates), depth first from root, front-most children first. Hidden
// views count.
std::vector<QWidget*> viewsContaining(QPointF point, QWidget* root);

// Enables or disables every control below view (buttons, labels, fields,
// sliders, spin and combo boxes), at any depth; view itself is not changed.
void setControlsEnabled(bool enabled, QWidget* view);

} // namespace quillmar
