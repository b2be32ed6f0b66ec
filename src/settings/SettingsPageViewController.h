#pragma once

#include "theme/ViewController.h"

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace quillmar {

// A settings page: a vertical stack of sections in a scroll view that
// scrolls only vertically and keeps its content as wide as the visible area.
class SettingsPageViewController : public ViewController {
    Q_OBJECT
public:
    using ViewController::ViewController;

    QScrollArea* scrollView() const { return scrollView_; }

protected:
    QWidget* loadView() override;
    // Adds the page's sections to the content stack; the base adds nothing.
    virtual void buildContent(QVBoxLayout* content);

    // The scroll view over a content widget, filling root.
    QWidget* makeScrollingContent(QWidget* root);

private:
    QScrollArea* scrollView_ = nullptr;
};

// A settings page with a fixed-width list pane left of a detail stack.
class SettingsMasterDetailPageViewController : public SettingsPageViewController {
    Q_OBJECT
public:
    using SettingsPageViewController::SettingsPageViewController;

protected:
    QWidget* loadView() override;
    // Fills the list pane (190 wide) and the detail stack; the base does nothing.
    virtual void buildPanes(QVBoxLayout* list, QVBoxLayout* detail);
};

} // namespace quillmar
