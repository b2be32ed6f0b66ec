#pragma once

#include <QObject>
#include <QPointer>
#include <optional>

class QAbstractScrollArea;
class QWidget;

namespace quillmar {

// The bottom of the outline's scroll area under the floating search field:
// the content fades out towards the bottom edge, the scroll bar ends above
// the floating controls, the content scrolls on far enough for its last rows
// to come out from under them, and clicks in the lowest strip pass through to
// the sidebar behind instead of reaching a row. The scroll bars are never
// faded. Attached to a scroll area (the outline is its own, scrolled by
// pixels), which owns it.
class SidebarSearchScrollView : public QObject {
    Q_OBJECT
public:
    static constexpr double bottomFadeHeight = 48;
    static constexpr double bottomClearHeight = 12;
    // The scroll bar stays this far clear of the bottom edge.
    static constexpr int scrollerBottomInset = 50;

    // Over the bottom clearHeight points the content is hidden; from there it
    // fades in up to fadeHeight points above the bottom edge.
    struct FadeMask {
        double clearHeight = 0;
        double fadeHeight = 0;
    };
    // The fade of content this high: fadeHeight min(F, H) and clearHeight C,
    // scaled by H / F when the content is lower than F, never above the
    // fade; none when there is no content or no fade.
    static std::optional<FadeMask> fadeMask(double contentHeight, double fade = bottomFadeHeight,
                                            double clear = bottomClearHeight);

    explicit SidebarSearchScrollView(QAbstractScrollArea* scrollArea);

    // The fade currently drawn; none without one.
    std::optional<FadeMask> currentMask() const { return mask_; }
    // Measures the content again and redraws the fade.
    void updateFadeMask();
    // Whether a click at the point (viewport coordinates) passes through.
    bool passesClickThrough(const QPoint& point) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class FadeOverlay;

    void extendScrollRange(int maximum);

    QPointer<QAbstractScrollArea> scrollArea_;
    // Events are told apart by the viewport's identity: the scroll area may
    // already be down to a plain widget while it deletes its viewport.
    QPointer<QWidget> viewport_;
    FadeOverlay* overlay_ = nullptr;
    std::optional<FadeMask> mask_;
    bool isExtendingRange_ = false;
};

} // namespace quillmar
