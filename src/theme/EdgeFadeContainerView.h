#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

namespace quillmar {

// An overlay for an edge of scrolling content: painted in a background colour,
// opaque from its edge and fading out over its last topFade points towards
// the far end (over its whole height when it is no taller). Clicks pass
// through it to the views underneath.
class EdgeFadeContainerView : public QWidget {
    Q_OBJECT
public:
    enum class Edge { top, bottom };

    static constexpr qreal defaultTopFade = 40.0;

    EdgeFadeContainerView(Edge edge, QWidget* parent);
    ~EdgeFadeContainerView() override;

    qreal topFade() const { return topFade_; }
    // Repaints only for a change of more than half a point.
    void setTopFade(qreal topFade);

    // None paints the theme's content background.
    std::optional<QColor> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const std::optional<QColor>& color);

    // Where the fade starts, as a fraction of the height from the edge.
    qreal opaqueFraction() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Edge edge_;
    qreal topFade_ = defaultTopFade;
    std::optional<QColor> backgroundColor_;
};

// Opaque at its top, fading out downwards.
class EdgeTopFadeContainerView : public EdgeFadeContainerView {
    Q_OBJECT
public:
    explicit EdgeTopFadeContainerView(QWidget* parent = nullptr)
        : EdgeFadeContainerView(Edge::top, parent) {}
};

// Opaque at its bottom, fading out upwards.
class EdgeBottomFadeContainerView : public EdgeFadeContainerView {
    Q_OBJECT
public:
    explicit EdgeBottomFadeContainerView(QWidget* parent = nullptr)
        : EdgeFadeContainerView(Edge::bottom, parent) {}
};

} // namespace quillmar
