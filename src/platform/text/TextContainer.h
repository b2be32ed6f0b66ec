#pragma once

#include <QSizeF>
#include <cstdint>
#include <limits>

namespace quillmar {

class LayoutManager;
class TextView;

// The area text is laid out in: a width that lines wrap at (tracking the view's
// width in editors) and a height that is practically unlimited. Line fragments
// keep lineFragmentPadding free at both ends.
class TextContainer {
public:
    static constexpr double UnlimitedHeight = std::numeric_limits<double>::max();

    explicit TextContainer(QSizeF size = {UnlimitedHeight, UnlimitedHeight});
    ~TextContainer();
    TextContainer(const TextContainer&) = delete;
    TextContainer& operator=(const TextContainer&) = delete;

    QSizeF size() const { return size_; }
    // A new width invalidates the layout of the whole text.
    void setSize(QSizeF size);
    double lineFragmentPadding() const { return lineFragmentPadding_; }
    void setLineFragmentPadding(double padding);

    bool widthTracksTextView() const { return widthTracksTextView_; }
    void setWidthTracksTextView(bool tracks) { widthTracksTextView_ = tracks; }
    bool heightTracksTextView() const { return heightTracksTextView_; }
    void setHeightTracksTextView(bool tracks) { heightTracksTextView_ = tracks; }

    LayoutManager* layoutManager() const { return layoutManager_; }
    // Hands this container, its storage and its manager's other containers to
    // another layout manager, which takes the old one's place.
    void replaceLayoutManager(LayoutManager* manager);

    // The view that shows this container; the view sets and clears it.
    TextView* textView() const { return textView_; }
    void setTextView(TextView* view) { textView_ = view; }

private:
    friend class LayoutManager;

    QSizeF size_;
    double lineFragmentPadding_ = 5.0;
    bool widthTracksTextView_ = false;
    bool heightTracksTextView_ = false;
    LayoutManager* layoutManager_ = nullptr;
    TextView* textView_ = nullptr;
};

} // namespace quillmar
