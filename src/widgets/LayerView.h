#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace quillmar {

// A view that paints the look a layer-backed view gets from its layer: a
// background, a border drawn inside the bounds, and rounded corners. The
// widgets set these from the theme; nothing else is drawn.
class LayerView : public QWidget {
    Q_OBJECT
public:
    explicit LayerView(QWidget* parent = nullptr);

    qreal borderWidth() const { return borderWidth_; }
    void setBorderWidth(qreal width);
    qreal cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(qreal radius);
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& color);
    QColor layerBackgroundColor() const { return backgroundColor_; }
    void setLayerBackgroundColor(const QColor& color);
    // Paints the look into a frame of another view (a host that draws the
    // layer below its own content).
    void drawLayer(QPainter& painter, const QRectF& frame) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal borderWidth_ = 0;
    qreal cornerRadius_ = 0;
    QColor borderColor_ = Qt::transparent;
    QColor backgroundColor_ = Qt::transparent;
};

} // namespace quillmar
