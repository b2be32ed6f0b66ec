#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

namespace quillmar {

// The outline and the two resize grips drawn over hovered media. It lies over
// the media and below the controls and never takes a click.
class MDMediaGripOverlayView : public QWidget {
    Q_OBJECT
public:
    explicit MDMediaGripOverlayView(QWidget* parent = nullptr);

    QRectF mediaFrame() const { return mediaFrame_; }
    void setMediaFrame(const QRectF& frame);
    void setAccentColor(const QColor& color);

    // The height of a grip on media of the given height.
    static double gripHeight(double mediaHeight);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF mediaFrame_;
    QColor accentColor_;
};

} // namespace quillmar
