#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <optional>

class QMimeData;

namespace quillmar {

class MDMediaViewController;

// The view of a media widget. It takes every mouse event over the media (the
// image, page and player views below never do) and lets the rest of its line
// through to the editor: only the media and the visible controls belong to
// it. It sets the cursors of the grips and the body, shows the context menu,
// forwards presses and drags to its controller and takes file drops on a
// drop zone.
class MDMediaAttachmentView : public QWidget {
    Q_OBJECT
public:
    explicit MDMediaAttachmentView(QWidget* parent = nullptr);

    QPointer<MDMediaViewController> controller;

    QRectF mediaFrame() const { return mediaFrame_; }
    // Returns whether the frame changed.
    bool setMediaFrame(const QRectF& frame);
    bool showsControls() const { return showsControls_; }
    void setShowsControls(bool shows) { showsControls_ = shows; }

    // The width of each resize grip of media of the given width.
    static double gripWidth(double mediaWidth);
    enum class Edge { left, right };
    std::optional<Edge> resizeEdge(QPointF point) const;
    bool isOnResizeEdge(QPointF point) const { return resizeEdge(point).has_value(); }
    // Shows the controls while the point hovers the media or the controls.
    void updateHover(QPointF point);
    // The cursor for a point; false when the point is off the media.
    bool updateCursor(QPointF point);
    // The widget that takes a click at a point of this view: a control, the
    // view itself on the media, or none (the click goes to the editor).
    QWidget* hitTest(QPointF point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool acceptsDrag(const QMimeData* data) const;

    QRectF mediaFrame_;
    bool showsControls_ = false;
    bool pressed_ = false;
};

} // namespace quillmar
