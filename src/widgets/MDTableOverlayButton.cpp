/*
 * Draws a small button that floats over a table and turns hover and press changes into colours and
 * a callback. The constructor renders an SVG once into a tintable image; later events change only
 * the colours. Each of them sets a flag and calls updateAppearance(), which recomputes fill,
 * border and tint, and paintEvent() draws from the stored colours. Depending on actsOnMouseDown,
 * onClick runs inside the press or at the release, not both.
 */
#include "widgets/MDTableOverlayButton.h"

#include "theme/TemplateImage.h"
#include "theme/TemplateImageView.h"
#include "theme/ThemeService.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <algorithm>

namespace quillmar {

namespace {

constexpr qreal SymbolSize = 11;

// Pixels per point: the symbol is drawn into 22 by 22 pixels, and the image's pixel ratio makes
// that count as 11 by 11 points.
constexpr qreal SymbolScale = 2;

// The symbol fitted into a square of SymbolSize points, keeping its shape.
TemplateImage symbolImage(const QString& name, bool rotated) {
    QSvgRenderer symbol(QStringLiteral(":/icons/widgets/%1.svg").arg(name));
    if (!symbol.isValid())
        return {};
    QImage image(QSize(int(SymbolSize * SymbolScale), int(SymbolSize * SymbolScale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(SymbolScale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (rotated) {
        // Turns about the centre of the square; without the two shifts the rotation about the
        // origin would carry the symbol out of the image.
        painter.translate(SymbolSize / 2, SymbolSize / 2);
        painter.rotate(90);
        painter.translate(-SymbolSize / 2, -SymbolSize / 2);
    }
    const QSizeF natural = symbol.defaultSize();
    // The 1 keeps the divisor above zero for an icon without a size. A 22 by 11 icon gets scale
    // 0.5 and is centred as 11 by 5.5.
    const qreal scale = SymbolSize / std::max<qreal>({natural.width(), natural.height(), 1});
    QRectF target(QPointF(), natural * scale);
    target.moveCenter(QPointF(SymbolSize / 2, SymbolSize / 2));
    symbol.render(&painter, target);
    painter.end();
    return TemplateImage(std::move(image), name);
}

} // namespace

MDTableOverlayButton::MDTableOverlayButton(const QString& symbolName, const QString& toolTip,
                                           bool rotated, QWidget* parent)
    : QWidget(parent)
    , imageView_(new TemplateImageView(this)) {
    hide();
    imageView_->setImage(symbolImage(symbolName, rotated));
    // Lets a press on the symbol reach the button beneath it.
    imageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
    updateAppearance();
}

void MDTableOverlayButton::updateAppearance() {
    const ThemeService& theme = ThemeService::shared();
    const bool highlighted = isHovered_ || isPressed_;
    const QColor accent = theme.color(ThemeColorKey::accentColor);
    if (highlighted) {
        fill_ = accent;
        fill_.setAlphaF(isPressed_ ? 0.25f : 0.15f);
        border_ = accent;
        border_.setAlphaF(0.6f);
        imageView_->setContentTintColor(accent);
    } else {
        fill_ = theme.color(ThemeColorKey::codeBlockBackground);
        border_ = theme.color(ThemeColorKey::controlBorderColor);
        imageView_->setContentTintColor(theme.color(ThemeColorKey::secondaryTextColor));
    }
    update();
}

void MDTableOverlayButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border_, 1));
    painter.setBrush(fill_);
    // A one-wide pen straddles its path, so the half-unit inset keeps the whole stroke inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
}

void MDTableOverlayButton::resizeEvent(QResizeEvent*) {
    const QSize symbol =
        imageView_->image().isNull() ? QSize() : imageView_->image().size().toSize();
    QRect frame(QPoint(), symbol);
    frame.moveCenter(rect().center());
    imageView_->setGeometry(frame);
}

void MDTableOverlayButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    isHovered_ = true;
    updateAppearance();
}

void MDTableOverlayButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    isHovered_ = false;
    updateAppearance();
}

void MDTableOverlayButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    isPressed_ = true;
    updateAppearance();
    if (!actsOnMouseDown)
        return;
    // A menu may run inside onClick and the table it serves may be rebuilt
    // meanwhile; the button can be gone by the time it returns.
    const QPointer<MDTableOverlayButton> self(this);
    if (onClick)
        onClick();
    if (!self)
        return;
    // The release does nothing in this mode, so the press state ends here; the button stays lit
    // while onClick runs.
    isPressed_ = false;
    updateAppearance();
}

void MDTableOverlayButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (actsOnMouseDown)
        return;
    isPressed_ = false;
    updateAppearance();
    // Sliding off the button before letting go cancels the click.
    if (rect().contains(event->position().toPoint()) && onClick)
        onClick();
}

// Drops both states so that the button comes back unlit when it is shown again.
void MDTableOverlayButton::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    isHovered_ = false;
    updateAppearance();
    isPressed_ = false;
    updateAppearance();
}

} // namespace quillmar
