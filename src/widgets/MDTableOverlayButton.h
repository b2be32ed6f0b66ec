#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace quillmar {

class TemplateImageView;

// A small rounded button with a symbol, laid over the note beside a table
// for its column and row menus. It lights up in the accent colour while
// hovered or pressed and fires on mouse-up inside it, or on mouse-down when
// actsOnMouseDown is set (a menu then opens and runs inside the press).
class MDTableOverlayButton : public QWidget {
    Q_OBJECT
public:
    // The symbol is drawn at 11 points; rotated turns it by 90 degrees, so
    // the dots of "ellipsis" stand vertically. The button starts hidden.
    MDTableOverlayButton(const QString& symbolName, const QString& toolTip, bool rotated,
                         QWidget* parent = nullptr);

    std::function<void()> onClick;
    bool actsOnMouseDown = false;

    bool isHovered() const { return isHovered_; }
    bool isPressed() const { return isPressed_; }
    TemplateImageView* imageView() const { return imageView_; }
    // Re-colours fill, border and symbol from the hover and press state.
    void updateAppearance();
    // The fill and border the button shows now.
    QColor fillColor() const { return fill_; }
    QColor borderColor() const { return border_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TemplateImageView* imageView_;
    bool isHovered_ = false;
    bool isPressed_ = false;
    QColor fill_;
    QColor border_;
};

} // namespace quillmar
