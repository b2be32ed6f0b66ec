#pragma once

#include <QColor>

namespace quillmar {

// The light or dark look of the interface.
enum class Appearance { light, dark };

// Fixed values of the desktop's standard colours, one table per appearance.
// They stand in for dynamic system colours: a colour asked for "the dark
// label colour" is the same whatever the application currently shows.
struct SystemColors {
    QColor windowBackground;
    QColor label;
    QColor secondaryLabel;
    QColor tertiaryLabel;
    QColor controlAccent;
    QColor selectedTextBackground;
    // Lines between areas, and the outline of small panels.
    QColor separator;
    // Text drawn on an emphasized (focused) selection.
    QColor alternateSelectedControlText;

    static const SystemColors& of(Appearance appearance);
};

} // namespace quillmar
