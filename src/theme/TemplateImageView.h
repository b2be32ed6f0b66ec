#pragma once

#include "theme/TemplateImage.h"

#include <QWidget>

namespace quillmar {

// Shows a template image coloured with its content tint, centred in its
// bounds: at the image's own size, or scaled proportionally to fit the view.
// Shows nothing without an image.
class TemplateImageView : public QWidget {
    Q_OBJECT
public:
    explicit TemplateImageView(QWidget* parent = nullptr);

    const TemplateImage& image() const { return image_; }
    void setImage(TemplateImage image);
    QColor contentTintColor() const { return tint_; }
    void setContentTintColor(const QColor& tint);
    bool scalesImage() const { return scalesImage_; }
    void setScalesImage(bool scales);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TemplateImage image_;
    QColor tint_ = Qt::black;
    bool scalesImage_ = false;
};

} // namespace quillmar
