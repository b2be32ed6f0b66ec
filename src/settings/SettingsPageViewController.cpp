/*
 * Builds the frame of a settings page and leaves its content to subclasses. Each loadView() makes
 * a root widget, puts a scroll view in it, lays out the document inside and then calls a virtual
 * hook to fill it. The plain page calls buildContent(), while the master-detail page calls
 * buildPanes() instead and never reaches buildContent().
 */
#include "settings/SettingsPageViewController.h"

#include "theme/NoBaseFillScrollView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmar {

// Must run before anything uses scrollView(), which is null until then. The scroll view takes
// ownership of the returned document, and the caller still has to give that document a layout.
QWidget* SettingsPageViewController::makeScrollingContent(QWidget* root) {
    scrollView_ = new NoBaseFillScrollView(root);
    scrollView_->setFrameShape(QFrame::NoFrame);
    // Resizes the document with the viewport; with the horizontal bar off, content of a fixed
    // width could otherwise be cut off.
    scrollView_->setWidgetResizable(true);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->addWidget(scrollView_);
    auto* document = new QWidget;
    scrollView_->setWidget(document);
    return document;
}

QWidget* SettingsPageViewController::loadView() {
    auto* root = new QWidget;
    root->resize(640, 520);
    QWidget* document = makeScrollingContent(root);
    auto* content = new QVBoxLayout(document);
    content->setContentsMargins(28, 2, 28, 28);
    content->setSpacing(18);
    buildContent(content);
    // Added after the sections so that spare height gathers below them and does not spread them
    // apart.
    content->addStretch(1);
    return root;
}

void SettingsPageViewController::buildContent(QVBoxLayout*) {}

QWidget* SettingsMasterDetailPageViewController::loadView() {
    auto* root = new QWidget;
    root->resize(780, 520);
    QWidget* document = makeScrollingContent(root);
    scrollView()->setObjectName(QStringLiteral("settings-detail-scroll"));
    // Both panes sit in the one scrolled document, so the list pane scrolls along with the detail.
    auto* panes = new QHBoxLayout(document);
    panes->setContentsMargins(28, 2, 30, 28);
    panes->setSpacing(20);
    auto* listPane = new QWidget;
    listPane->setObjectName(QStringLiteral("settings-list-pane"));
    listPane->setFixedWidth(190);
    auto* list = new QVBoxLayout(listPane);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(9);
    auto* detailPane = new QWidget;
    detailPane->setObjectName(QStringLiteral("settings-detail-content"));
    auto* detail = new QVBoxLayout(detailPane);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(18);
    panes->addWidget(listPane);
    panes->addWidget(detailPane, 1);
    buildPanes(list, detail);
    detail->addStretch(1);
    return root;
}

void SettingsMasterDetailPageViewController::buildPanes(QVBoxLayout*, QVBoxLayout*) {}

} // namespace quillmar
