#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

namespace quillmar {

// Shows a monochrome (template) image in a tint colour, centred: at its own
// size, or scaled proportionally to fit the view.
class TemplateImageView : public QWidget {
    Q_OBJECT
public:
    explicit TemplateImageView(QWidget* parent = nullptr);

    // naturalSize is the image's own size in device-independent pixels.
    void setImage(const QIcon& image, QSizeF naturalSize);
    const QIcon& image() const { return image_; }
    QSizeF naturalSize() const { return naturalSize_; }
    void setScalesImage(bool scales);
    void setTint(const QColor& tint);
    const QColor& tint() const { return tint_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon image_;
    QSizeF naturalSize_;
    QColor tint_ = Qt::black;
    bool scalesImage_ = true;
};

} // namespace quillmar
