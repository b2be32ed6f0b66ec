#pragma once

#include <QProxyStyle>

namespace quillmar {

// The application style: Fusion, with text fields drawn in the themed fill
// and stroke of NativeFieldFill once it is installed.
class NativeFieldFillStyle : public QProxyStyle {
    Q_OBJECT
public:
    NativeFieldFillStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace quillmar
