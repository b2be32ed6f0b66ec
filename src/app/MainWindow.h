#pragma once

#include <QMainWindow>

class QSplitter;

namespace quillmar {

// The one main window: a horizontal split view of three pane containers,
// the left sidebar, the centre pane and the right sidebar, under the menu bar
// and the toolbar. The containers are fixed; the pane views are installed
// into them (install()). Either sidebar can be hidden; the centre pane never
// collapses. Each container carries its pane's minimum width, which the
// split-view sizing adds up for the window's minimum width.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The panes' minimum widths in pixels.
    static constexpr int leftMinimumWidth = 200;
    static constexpr int mainMinimumWidth = 400;
    static constexpr int rightMinimumWidth = 250;

    explicit MainWindow(QWidget* parent = nullptr);

    QSplitter* mainSplitView() const { return mainSplitView_; }
    QWidget* leftView() const { return leftView_; }
    QWidget* mainView() const { return mainView_; }
    QWidget* rightView() const { return rightView_; }

    // Puts a pane's view into its container, filling it; the container takes
    // ownership and deletes the view it held before.
    static void install(QWidget* container, QWidget* view);
    // The view a container shows; none when empty.
    static QWidget* installedView(const QWidget* container);

    // Shows a message at the foot of the window for a while, without
    // interrupting the person's work: the status bar appears with it and
    // goes again when it ends. A newer message takes the older one's place.
    void showNotice(const QString& message);
    // How long a notice stays.
    static constexpr int noticeDurationMs = 15'000;

private:
    QWidget* makeContainer(const QString& name, int minimumWidth);

    QSplitter* mainSplitView_ = nullptr;
    QWidget* leftView_ = nullptr;
    QWidget* mainView_ = nullptr;
    QWidget* rightView_ = nullptr;
};

} // namespace quillmar
