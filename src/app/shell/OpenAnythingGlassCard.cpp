/*
 * Builds the card from two nested fills: the material covers the card, and the content is its
 * child and so paints above it. Both ask the card for its radius while painting, so a new size
 * needs only new geometry and a repaint. Theme colours are pushed into the fills and the shadow at
 * construction and again on palette or style changes.
 */
#include "app/shell/OpenAnythingGlassCard.h"

#include "theme/ThemeService.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quillmar {

namespace {

// Fills its bounds as a rounded rectangle of the card's radius.
class RoundedFill : public QWidget {
public:
    RoundedFill(const OpenAnythingGlassCard* card, QWidget* parent)
        : QWidget(parent)
        , card_(card) {}

    // None paints nothing.
    void setFill(std::optional<QColor> fill) {
        fill_ = std::move(fill);
        update();
    }
    const std::optional<QColor>& fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!fill_) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half the fill's height is the limit: a fixed radius of 20 on a fill 30 high is drawn as
        // 15.
        const qreal radius = std::min(card_->currentCornerRadius(), height() * 0.5);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(path, *fill_);
    }

private:
    const OpenAnythingGlassCard* card_;
    std::optional<QColor> fill_;
};

// We cannot blur what lies below the window's own widgets, so the popover
// material is the window colour, nearly opaque.
constexpr qreal materialOpacity = 0.96;

} // namespace

OpenAnythingGlassCard::OpenAnythingGlassCard(std::optional<qreal> cornerRadius, QWidget* parent)
    : QWidget(parent)
    , cornerRadius_(cornerRadius) {
    effect_ = new RoundedFill(this, this);
    // Parented to the material, not the card, so its geometry is in the material's coordinates.
    content_ = new RoundedFill(this, effect_);
    shadow_ = new QGraphicsDropShadowEffect(this);
    shadow_->setBlurRadius(22);
    shadow_->setOffset(0, 8);
    setGraphicsEffect(shadow_);
    updateCornerRadius();
    applyColors();
}

qreal OpenAnythingGlassCard::currentCornerRadius() const {
    return cornerRadius_.value_or(height() * 0.5);
}

// The fills store no radius; repainting makes them read the current one.
void OpenAnythingGlassCard::updateCornerRadius() {
    effect_->update();
    content_->update();
}

void OpenAnythingGlassCard::applyColors() {
    const ThemeService& themes = ThemeService::shared();
    QColor shadow(Qt::black);
    shadow.setAlphaF(0.18);
    shadow_->setColor(shadow);
    QColor material = themes.color(ThemeColorKey::windowBackground);
    material.setAlphaF(materialOpacity);
    // The casts hold because the constructor creates both widgets as RoundedFill, a type local to
    // this file.
    static_cast<RoundedFill*>(effect_)->setFill(material);
    static_cast<RoundedFill*>(content_)->setFill(
        themes.definesColor(ThemeColorKey::searchBackground)
            ? std::optional(themes.color(ThemeColorKey::searchBackground))
            : std::nullopt);
}

void OpenAnythingGlassCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    effect_->setGeometry(rect());
    // Must follow the line above, since it reads the material's new size.
    content_->setGeometry(effect_->rect());
    updateCornerRadius();
}

void OpenAnythingGlassCard::mousePressEvent(QMouseEvent* event) {
    // QWidget's own handler would ignore the press, and Qt would then offer it to the parent
    // widget.
    event->accept();
}

void OpenAnythingGlassCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        applyColors();
    }
}

} // namespace quillmar
