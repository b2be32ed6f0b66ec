#pragma once

#include "theme/ViewController.h"

namespace quillmar {

class HubFeedViewController;

// The Hub's centre pane: holds the feed, which always fills the whole pane,
// and tells it how much of its top lies under the window's toolbar.
class HubContentViewController : public ViewController {
    Q_OBJECT
public:
    HubContentViewController();
    ~HubContentViewController() override;

    HubFeedViewController& feedViewController() const { return *feed_; }

    void applyTheme() override;

protected:
    QWidget* loadView() override;
    void viewDidLayout() override;

private:
    void layoutFeed();

    HubFeedViewController* feed_;
    bool isLayingOut_ = false;
};

} // namespace quillmar
