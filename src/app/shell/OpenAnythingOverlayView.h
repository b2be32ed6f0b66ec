#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

namespace quillmar {

// The dimmed layer of the quick-open panel over the whole window. It follows
// its parent's size, reports its own resizes, and a click on it (outside the
// cards, which keep their clicks) asks to dismiss the panel and goes no
// further.
class OpenAnythingOverlayView : public QWidget {
    Q_OBJECT
public:
    explicit OpenAnythingOverlayView(QWidget* parent = nullptr);

    std::function<void()> onResize;
    std::function<void()> onDismiss;

    void setDimColor(const QColor& color);
    const QColor& dimColor() const { return dimColor_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor dimColor_ = Qt::transparent;
};

} // namespace quillmar
