#include "hub/views/HubContentViewController.h"

#include "hub/views/HubFeedViewController.h"
#include "theme/ThemeService.h"

#include <QMainWindow>

namespace quillmar {

HubContentViewController::HubContentViewController() {
    auto feed = std::make_unique<HubFeedViewController>();
    feed_ = feed.get();
    addChild(std::move(feed));
}

HubContentViewController::~HubContentViewController() = default;

QWidget* HubContentViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("hubContent"));
    feed_->view()->setParent(root);
    return root;
}

void HubContentViewController::viewDidLayout() {
    ViewController::viewDidLayout();
    layoutFeed();
}

// The inset is the part of the pane above the window's content area: a
// toolbar that lies over the content. Qt's toolbars take their own space,
// so it is 0 unless the pane reaches under one.
void HubContentViewController::layoutFeed() {
    if (std::exchange(isLayingOut_, true))
        return;
    QWidget* root = view();
    qreal inset = 0;
    if (auto* window = qobject_cast<QMainWindow*>(root->window());
        window && window->centralWidget()) {
        const QPoint contentTop = window->centralWidget()->mapTo(window, QPoint());
        const QPoint rootTop = root->mapTo(window, QPoint());
        inset = std::max(0, contentTop.y() - rootTop.y());
    }
    feed_->view()->setGeometry(root->rect());
    feed_->setToolbarInset(inset);
    isLayingOut_ = false;
}

void HubContentViewController::applyTheme() {
    ViewController::applyTheme();
    if (!isViewLoaded())
        return;
    QPalette palette = view()->palette();
    palette.setColor(QPalette::Window,
                     ThemeService::shared().color(ThemeColorKey::commonBackground));
    view()->setPalette(palette);
}

} // namespace quillmar
