#pragma once

#include "widgets/TemplateImage.h"

#include <QWidget>

namespace quillmar {

// Shows a template image centred in its bounds, coloured with its content
// tint; shows nothing without an image.
class TemplateImageView : public QWidget {
    Q_OBJECT
public:
    explicit TemplateImageView(QWidget* parent = nullptr);

    const TemplateImage& image() const { return image_; }
    void setImage(TemplateImage image);
    QColor contentTintColor() const { return tint_; }
    void setContentTintColor(const QColor& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TemplateImage image_;
    QColor tint_ = Qt::black;
};

} // namespace quillmar
