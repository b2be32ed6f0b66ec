#pragma once

#include "theme/TemplateImage.h"

#include <QAbstractButton>
#include <QColor>

namespace quillmar {

// A button of the media widget's hover controls: a tinted template image on a
// rounded background of its own colour, with no border.
class MDMediaControlButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double CornerRadius = 5;
    static constexpr double ImageSide = 16;

    // The image is ":/icons/widgets/<symbol>.svg"; title is the tool tip and
    // the accessible name.
    MDMediaControlButton(const QString& symbol, const QString& title, QWidget* parent = nullptr);

    const TemplateImage& templateImage() const { return image_; }
    QColor tintColor() const { return tint_; }
    QColor layerBackgroundColor() const { return background_; }
    void setColors(const QColor& tint, const QColor& background);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TemplateImage image_;
    QColor tint_;
    QColor background_ = Qt::transparent;
};

} // namespace quillmar
