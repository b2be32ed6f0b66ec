#pragma once

#include <QColor>
#include <optional>

class QStyleOptionFrame;
class QWidget;

namespace quillmar {

// The themed look of text fields: a rounded fill in the theme's control
// colour and, on framed fields, a thin stroke in its border colour. The
// application style (NativeFieldFillStyle) asks here while it paints, so every
// field of every window, also one made later, shows the installed colours.
// Main thread only.
class NativeFieldFill {
public:
    // Installs or changes the colours and repaints every field once on the
    // next event-loop turn (several calls before it cause one repaint).
    static void apply(const QColor& fill, const QColor& stroke);
    static bool isInstalled();

    // The fill of a field: the installed fill when the field is fillable
    // (framed, or frameless with a visible base), none otherwise and while
    // nothing is installed.
    static std::optional<QColor> fillColor(const QStyleOptionFrame& field);
    static QColor strokeColor();

private:
    static void refreshAllWindows();
};

} // namespace quillmar
