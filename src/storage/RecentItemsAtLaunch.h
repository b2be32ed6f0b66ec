#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace quillmar {

// The item the launch reopens, as it finds it on disk: "recent_item" while
// something is at its path, else the newest path of "recently_opened_items"
// where something is, else "recent_item" still (which the pane then cannot
// show); none without a "recent_item". Neither key is rewritten: an item that
// is only away (on a drive not plugged in yet) gives way for this launch
// alone, and is reopened and listed again once it is back.
class RecentItemsAtLaunch {
public:
    RecentItemsAtLaunch() = delete;

    using Found = std::function<void(const std::optional<QString>& item)>;

    // Looks on the disk off the main thread, so that a drive that hangs
    // holds nothing but the reopening, and hands the item to found on the
    // main thread.
    static void findItemToReopen(Found found);
};

} // namespace quillmar
