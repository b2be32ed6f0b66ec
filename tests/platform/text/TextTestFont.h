#pragma once

#include <QFont>

namespace quillmar::test {

// The font the text tests lay out with, at a fixed pixel size.
inline QFont testFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    return font;
}

} // namespace quillmar::test
