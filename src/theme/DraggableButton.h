#pragma once

#include <QPoint>
#include <QPushButton>
#include <optional>

namespace quillmar {

// A button that moves its window when dragged.
class DraggableButton : public QPushButton {
    Q_OBJECT
public:
    explicit DraggableButton(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Where the press was, relative to the window, while we move the window
    // ourselves (when the window system does not move it for us).
    std::optional<QPoint> dragOffset_;
};

} // namespace quillmar
