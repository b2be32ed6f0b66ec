#pragma once

namespace quillmar {

// The items the launch reopens and lists as recent, as it finds them on disk.
class RecentItemsAtLaunch {
public:
    RecentItemsAtLaunch() = delete;

    // Drops the paths where nothing is any more (deleted, moved away, or on a
    // drive that is not there) from "recently_opened_items", and puts the
    // first one left in "recent_item" when nothing is at its path either, so
    // that the launch opens the last item that exists. With none left,
    // "recent_item" stays as it is (the pane then opens nothing, and no
    // draft is made); an absent one (the launch shows the draft) stays
    // absent.
    static void dropGone();
};

} // namespace quillmar
