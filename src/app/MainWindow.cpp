/*
 * Builds the window's fixed frame: a splitter holding three containers, each with a layout free of
 * margins that takes one pane view. install() swaps the view in a container and installedView()
 * reads it back from the layout, so no separate record of views is kept. Notices go through the
 * status bar, whose visibility follows its message.
 */
#include "app/MainWindow.h"

#include <QCoreApplication>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

namespace quillmar {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("mainWindow"));
    //: Main window title
    setWindowTitle(QCoreApplication::translate("MainWindow", "Quillmar"));
    mainSplitView_ = new QSplitter(Qt::Horizontal, this);
    mainSplitView_->setObjectName(QStringLiteral("mainSplitView"));
    mainSplitView_->setHandleWidth(1);
    leftView_ = makeContainer(QStringLiteral("leftView"), leftMinimumWidth);
    mainView_ = makeContainer(QStringLiteral("mainView"), mainMinimumWidth);
    rightView_ = makeContainer(QStringLiteral("rightView"), rightMinimumWidth);
    mainSplitView_->addWidget(leftView_);
    mainSplitView_->addWidget(mainView_);
    mainSplitView_->addWidget(rightView_);
    // Index 1 is the centre pane; the sidebars keep the splitter's default and can be collapsed.
    mainSplitView_->setCollapsible(1, false);
    // The centre pane takes what the window gains; the sidebars keep theirs.
    mainSplitView_->setStretchFactor(0, 0);
    mainSplitView_->setStretchFactor(1, 1);
    mainSplitView_->setStretchFactor(2, 0);
    // The three add up to 1200, the width the window is given below.
    mainSplitView_->setSizes({250, 650, 300});
    setCentralWidget(mainSplitView_);
    // The status bar only carries notices, so it shows only while one does.
    statusBar()->setObjectName(QStringLiteral("noticeBar"));
    statusBar()->hide();
    // The signal also comes with an empty text when a message times out, which hides the bar
    // again.
    connect(statusBar(), &QStatusBar::messageChanged, this,
            [this](const QString& message) { statusBar()->setVisible(!message.isEmpty()); });
    resize(1200, 800);
}

void MainWindow::showNotice(const QString& message) {
    statusBar()->showMessage(message, noticeDurationMs);
}

QWidget* MainWindow::makeContainer(const QString& name, int minimumWidth) {
    auto* container = new QWidget;
    container->setObjectName(name);
    container->setMinimumWidth(minimumWidth);
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return container;
}

void MainWindow::install(QWidget* container, QWidget* view) {
    // The old view goes first, so the new one becomes the layout's item 0, where installedView()
    // looks. Installing the same view again must not delete it.
    if (QWidget* old = installedView(container); old && old != view) {
        delete old;
    }
    container->layout()->addWidget(view);
    // A widget added to a parent that is already visible stays hidden until it is shown.
    view->show();
}

QWidget* MainWindow::installedView(const QWidget* container) {
    QLayoutItem* item = container->layout()->itemAt(0);
    return item ? item->widget() : nullptr;
}

} // namespace quillmar
