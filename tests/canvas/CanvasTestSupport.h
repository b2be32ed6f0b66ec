#pragma once

#include <QImage>
#include <QWidget>

namespace quillmar::test {

// What the widget draws, in a format whose pixels the tests compare directly.
inline QImage grabbed(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace quillmar::test
