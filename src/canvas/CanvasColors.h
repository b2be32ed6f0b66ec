#pragma once

#include <QColor>

namespace quillmar::canvascolors {

// The desktop's standard colours that the canvas draws with.
inline QColor gray() {
    return QColor::fromRgbF(0.5, 0.5, 0.5);
}
inline QColor lightGray() {
    return QColor::fromRgbF(2.0 / 3, 2.0 / 3, 2.0 / 3);
}
inline QColor systemGray() {
    return QColor(142, 142, 147);
}
inline QColor systemGreen() {
    return QColor(52, 199, 89);
}
inline QColor systemBlue() {
    return QColor(0, 122, 255);
}

} // namespace quillmar::canvascolors
