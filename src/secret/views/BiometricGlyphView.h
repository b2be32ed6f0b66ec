#pragma once

#include <QWidget>

namespace quillmar {

// The fingerprint glyph shown while a biometric unlock waits for the reader,
// drawn in the theme's accent colour. Fixed at the size of a regular control.
class BiometricGlyphView : public QWidget {
    Q_OBJECT
public:
    static constexpr int regularSize = 32;

    explicit BiometricGlyphView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillmar
