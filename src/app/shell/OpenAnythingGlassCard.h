#pragma once

#include <QWidget>
#include <optional>

class QGraphicsDropShadowEffect;

namespace quillmar {

// A floating card of the quick-open panel: a rounded, shadowed tile whose
// material (the effect view) lies under a content view that holds the card's
// parts. Clicks inside the card stay there, so they never dismiss the panel.
class OpenAnythingGlassCard : public QWidget {
    Q_OBJECT
public:
    // None: half the card's height, a capsule.
    explicit OpenAnythingGlassCard(std::optional<qreal> cornerRadius, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    QWidget* effect() const { return effect_; }
    qreal currentCornerRadius() const;

    // The content shows the theme's search background when the theme
    // defines one; otherwise the material shows through.
    void applyColors();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateCornerRadius();

    QWidget* content_;
    QWidget* effect_;
    std::optional<qreal> cornerRadius_;
    QGraphicsDropShadowEffect* shadow_;
};

} // namespace quillmar
