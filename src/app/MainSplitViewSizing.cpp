#include "app/MainSplitViewSizing.h"

#include <QSplitter>
#include <algorithm>

namespace quillmar {

void MainSplitViewSizing::apply(QSplitter& splitView) {
    QWidget* window = splitView.window();
    if (isUpdating_ || window == &splitView) {
        return;
    }
    isUpdating_ = true;
    if (!originalMinimumWindowWidth_) {
        originalMinimumWindowWidth_ = window->minimumWidth();
    }
    // A pane counts while it is shown and not collapsed at its divider.
    const QList<int> sizes = splitView.sizes();
    int panes = 0;
    for (int index = 0; index < splitView.count(); ++index) {
        const QWidget* pane = splitView.widget(index);
        if (!pane->isHidden() && sizes.value(index) > 0) {
            panes += pane->minimumWidth();
        }
    }
    const int dividers = splitView.handleWidth() * std::max(splitView.count() - 1, 0);
    // Whatever the window puts around the split view horizontally.
    const int chrome = window->width() - splitView.width();
    const int required = std::max(*originalMinimumWindowWidth_, panes + dividers + chrome);
    if (window->minimumWidth() != required) {
        window->setMinimumWidth(required);
    }
    if (window->width() < required) {
        window->resize(required, window->height());
    }
    isUpdating_ = false;
}

} // namespace quillmar
