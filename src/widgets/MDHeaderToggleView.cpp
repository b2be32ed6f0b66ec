/*
 * Draws and runs a heading's fold button. The host fills in attachment and textView, then
 * updateImage() picks a picture and updateVisibility() decides whether it can be seen. Hover
 * events change the mouse-inside flag and run updateVisibility() again with a fade. A click goes
 * the other way, through toggleHeader() to the host, and the button's own look changes only when
 * the host calls the update methods again. Pictures are templates without colours of their own, so
 * a theme change replaces the stored colours and repaints without remaking them.
 */
#include "widgets/MDHeaderToggleView.h"

#include "platform/core/NotificationCenter.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextStorage.h"
#include "storage/Notifications.h"
#include "theme/ThemeService.h"
#include "widgets/AlphaValue.h"
#include "widgets/HeaderFoldHost.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace quillmar {

namespace {

constexpr qreal cornerRadius = 4.0;
constexpr qreal ellipsisSide = 12.0;
constexpr qreal imageScale = 2.0;

// QFont answers -1 for the point size of a font that was set in pixels, so the pixel size stands
// in for it.
qreal pointSize(const QFont& font) {
    return font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
}

// A side of 12 gives 24 by 24 pixels, but with the pixel ratio set a painter still works in 0 to
// 12 coordinates. The fill is needed because a new QImage holds uninitialised memory.
QImage blankImage(qreal side) {
    QImage image(QSize(qCeil(side * imageScale), qCeil(side * imageScale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(imageScale);
    image.fill(Qt::transparent);
    return image;
}

TemplateImage makeEllipsisImage() {
    QImage image = blankImage(ellipsisSide);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer symbol(QStringLiteral(":/icons/widgets/ellipsis.svg"));
    if (symbol.isValid()) {
        const QSizeF size = symbol.defaultSize();
        // The smaller ratio keeps the whole symbol inside the square: a 24 by 12 symbol scales by
        // 0.5 to 12 by 6 and is then centred. The floor of 1 keeps an empty default size from
        // dividing by zero.
        const qreal scale = std::min(ellipsisSide / std::max<qreal>(size.width(), 1),
                                     ellipsisSide / std::max<qreal>(size.height(), 1));
        QRectF target(QPointF(), size * scale);
        target.moveCenter(QPointF(ellipsisSide / 2, ellipsisSide / 2));
        symbol.render(&painter, target);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 128));
        // Without a readable symbol three dots are drawn. They span 2.5 to 9.5 across and 5 to 7
        // down, so they are centred on 6, the middle of the square.
        for (const qreal x : {2.5, 5.0, 7.5})
            painter.drawEllipse(QRectF(x, 5.0, 2.0, 2.0));
    }
    // The painter must let go of the image before the image is moved away.
    painter.end();
    return TemplateImage(std::move(image), QStringLiteral("ellipsis"));
}

} // namespace

MDHeaderToggleView::MDHeaderToggleView(Style style, QWidget* parent)
    : QAbstractButton(parent)
    , style_(style) {
    commonInit();
}

MDHeaderToggleView::~MDHeaderToggleView() {
    // The theme observer's lambda captures this, so it must not outlive the button.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void MDHeaderToggleView::commonInit() {
    setFocusPolicy(Qt::NoFocus);
    // Hover entry and exit over the whole button, whatever its frame later.
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, &MDHeaderToggleView::toggleHeader);
    if (style_ == Style::ellipsis) {
        borderWidth_ = 1.0;
        updateEllipsisColors();
    }
    setToolTip(style_ == Style::ellipsis
                   //: Note editor header toggle
                   ? tr("Expand section")
                   //: Note editor header toggle
                   : tr("Toggle section"));
    NotificationCenter::defaultCenter().addObserver(this, notifications::systemThemeUpdated,
                                                    [this](const Notification&) { applyTheme(); });
    tint_ = ThemeService::shared().color(ThemeColorKey::secondaryTextColor);
    updateEllipsisColors();
}

bool MDHeaderToggleView::isHeadingCollapsed() const {
    return attachment && attachment->headerBlock() && attachment->headerBlock()->isCollapsed;
}

// Reads the font at the position where the heading's token range ends. If that position is outside
// the text, or holds no font, the host's base font is used; with no host, the widget's own font.
// Once a host is set, attachment must be set too, because it is read without a check.
QFont MDHeaderToggleView::headingFont() const {
    const QMTextView* host = textView.data();
    if (!host)
        return font();
    TextStorage* storage = host->textStorage();
    const std::int64_t index = attachment->token().range().end();
    if (index >= 0 && index < storage->length()) {
        const TextResult<QVariant> value = storage->attribute(AttributeName::Font, index);
        if (value && value->canConvert<QFont>())
            return value->value<QFont>();
    }
    return host->baseFont;
}

TemplateImage MDHeaderToggleView::chevronImage(qreal side, qreal lineWidth, bool pointsRight) {
    QImage image = blankImage(side);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Black strokes; the tint colours the template.
    painter.setPen(QPen(Qt::black, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The stroke reaches half its width beyond the path, so the path is shortened by that much at
    // each end. With side 10 and width 2, h is 4 and q is 2: the right-pointing chevron runs
    // (3,1), (7,5), (3,9), and its ink spans 0 to 10 in height.
    const qreal h = (side - lineWidth) / 2;
    const qreal q = h / 2;
    const qreal cx = side / 2;
    const qreal cy = side / 2;
    QPainterPath path;
    if (pointsRight) {
        path.moveTo(cx - q, cy - h);
        path.lineTo(cx + q, cy);
        path.lineTo(cx - q, cy + h);
    } else {
        path.moveTo(cx - h, cy - q);
        path.lineTo(cx, cy + q);
        path.lineTo(cx + h, cy - q);
    }
    painter.drawPath(path);
    painter.end();
    return TemplateImage(std::move(image), pointsRight ? QStringLiteral("chevron.right")
                                                       : QStringLiteral("chevron.down"));
}

const TemplateImage& MDHeaderToggleView::ellipsisImage() {
    static const TemplateImage image = makeEllipsisImage();
    return image;
}

void MDHeaderToggleView::updateImage() {
    Q_ASSERT(attachment);
    if (style_ == Style::disclosure) {
        const QFont heading = headingFont();
        // Both chevrons are made together, so once collapsedImage_ exists expandedImage_ does too,
        // and the choice below can read either one.
        if (!imageFont_ || *imageFont_ != heading || !collapsedImage_) {
            imageFont_ = heading;
            setFont(heading);
            const qreal side = QFontMetricsF(heading).capHeight();
            const qreal lineWidth = pointSize(heading) * 0.125;
            collapsedImage_ = chevronImage(side, lineWidth, true);
            expandedImage_ = chevronImage(side, lineWidth, false);
        }
        showImage(isHeadingCollapsed() ? *collapsedImage_ : *expandedImage_);
    } else {
        showImage(ellipsisImage());
    }
    tint_ = ThemeService::shared().color(ThemeColorKey::secondaryTextColor);
    update();
}

void MDHeaderToggleView::showImage(TemplateImage image) {
    image_ = std::move(image);
    update();
}

void MDHeaderToggleView::updateVisibility(bool animated) {
    const bool collapsed = isHeadingCollapsed();
    double alpha = 1.0;
    if (style_ == Style::disclosure) {
        // The chevron is never hidden here, only made transparent, because a hidden widget gets no
        // hover events and could not fade in again.
        setVisible(true);
        setEnabled(true);
        alpha = collapsed || isMouseInside_ ? 1.0 : 0.0;
    } else {
        updateEllipsisColors();
        // The pill has no use for hover: folding shows and enables it, and unfolding hides and
        // disables it, wherever the pointer is.
        setVisible(collapsed);
        alpha = collapsed ? 1.0 : 0.0;
        setEnabled(collapsed);
    }
    setAlphaValue(this, alpha, animated ? FadeSeconds : 0.0);
}

void MDHeaderToggleView::updateEllipsisColors() {
    if (style_ != Style::ellipsis)
        return;
    const ThemeService& theme = ThemeService::shared();
    borderColor_ = theme.color(ThemeColorKey::controlBorderColor);
    backgroundColor_ = theme.color(ThemeColorKey::controlColor);
    update();
}

void MDHeaderToggleView::toggleHeader() {
    if (!attachment || !textView)
        return;
    // The view is held as a QMTextView, and the fold interface is looked up at run time. A view
    // that does not implement it makes the click do nothing.
    if (auto* host = dynamic_cast<HeaderFoldHost*>(textView.data()))
        host->toggleHeaderFold(attachment);
}

void MDHeaderToggleView::applyTheme() {
    tint_ = ThemeService::shared().color(ThemeColorKey::secondaryTextColor);
    updateEllipsisColors();
    // This repaint serves the chevron style, for which updateEllipsisColors() returns before its
    // own.
    update();
}

void MDHeaderToggleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (style_ == Style::ellipsis) {
        // A pen straddles its path, so the box moves in by half the border to keep the stroke
        // inside the widget. With a border of 1 the path's radius is 3.5, which puts the outer
        // edge at 4.
        const qreal inset = borderWidth_ / 2;
        const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        painter.setPen(QPen(borderColor_, borderWidth_));
        painter.setBrush(backgroundColor_);
        painter.drawRoundedRect(box, cornerRadius - inset, cornerRadius - inset);
    }
    image_.draw(painter, rect(), tint_);
}

bool MDHeaderToggleView::event(QEvent* event) {
    const bool handled = QAbstractButton::event(event);
    // Hover counts only while the window is the active one.
    if ((event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) &&
        isActiveWindow()) {
        // The flag is set first because updateVisibility() reads it to choose the chevron's
        // opacity.
        isMouseInside_ = event->type() == QEvent::HoverEnter;
        updateVisibility(true);
    }
    return handled;
}

void MDHeaderToggleView::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // A change of the desktop's palette is the effective appearance changing.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyTheme();
}

} // namespace quillmar
