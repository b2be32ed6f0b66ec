#pragma once

#include <optional>

class QSplitter;

namespace quillmar {

// Keeps the window at least as wide as its visible panes need: the sum of
// their minimum widths, the dividers and the window's own frame. It only
// ever raises the window's minimum width above the one it had when first
// applied, or brings it back down to it, and only ever widens the window.
class MainSplitViewSizing {
public:
    // Nothing for a split view outside a window. A call made while one runs
    // (the window's own resize) returns at once.
    void apply(QSplitter& splitView);

    std::optional<int> originalMinimumWindowWidth() const { return originalMinimumWindowWidth_; }

private:
    std::optional<int> originalMinimumWindowWidth_;
    bool isUpdating_ = false;
};

} // namespace quillmar
