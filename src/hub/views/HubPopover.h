#pragma once

#include <QFrame>
#include <QPointer>

namespace quillmar {

// A transient popover inside a window: a framed panel of a fixed size placed
// beside an anchor rectangle (below it when there is room, else above),
// kept inside the window. A press anywhere outside it, Escape, or the
// window going away closes it; the press still reaches what it hit. It is a
// child of the window rather than a window of its own, so that it sits
// where it belongs on every desktop.
class HubPopover : public QFrame {
    Q_OBJECT
public:
    // Shows content, which the popover does not own, in the anchor's window.
    HubPopover(QWidget* content, QSize contentSize, QWidget* anchor);
    ~HubPopover() override;

    // Places the popover at anchorRect (in the anchor's coordinates) and
    // shows it.
    void showRelativeTo(const QRect& anchorRect);
    bool isShown() const { return shown_; }
    // Hides it and reports closed() once.
    void dismiss();

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> content_;
    QPointer<QWidget> anchor_;
    bool shown_ = false;
};

} // namespace quillmar
