#pragma once

#include <QRectF>
#include <QWidget>

namespace quillmar {

// A clickable plus tile: a column shows one under its cards to add a card,
// and the board strip ends with one to add a column. A press on an enabled
// tile (not the release) emits triggered().
class KanbanAddPlaceholderView : public QWidget {
    Q_OBJECT

public:
    KanbanAddPlaceholderView(double plusSize, double borderWidth,
                             const QString& accessibilityDescription, QWidget* parent = nullptr);
    ~KanbanAddPlaceholderView() override;

    double plusSize() const { return plusSize_; }
    // The square of the plus symbol: its side is the symbol size plus 12,
    // at least 36, but never more than the tile's smaller side; centred.
    QRectF plusRect() const;

signals:
    void triggered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    double plusSize_;
    double borderWidth_;
};

} // namespace quillmar
