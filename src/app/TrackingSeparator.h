#pragma once

#include <QPointer>
#include <QWidget>

class QSplitter;

namespace quillmar {

// A toolbar separator that lines up with the split view's first divider:
// it stretches so that the items after it start over the centre pane, and
// draws a thin line continuing the divider through the toolbar. While the
// left pane is hidden it keeps a small fixed width.
class TrackingSeparator : public QWidget {
    Q_OBJECT
public:
    TrackingSeparator(QSplitter& splitView, QWidget* parent = nullptr);

    // Follows the divider's position now.
    void track();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QSplitter> splitView_;
};

} // namespace quillmar
