#pragma once

#include "theme/SystemColors.h"

class QPalette;

namespace quillmar {

class VXTheme;

// Puts a theme on the whole application: the Fusion-based style that draws
// themed text fields, and a palette made of the theme's colours, which every
// window and widget (also ones created later) inherits. Every widget holds the
// new palette when apply() returns.
class ApplicationAppearance {
public:
    // Does nothing without a QApplication (headless programs and tests).
    static void apply(const VXTheme& theme, Appearance appearance);
    static QPalette palette(const VXTheme& theme, Appearance appearance);
};

} // namespace quillmar
