/*
 * Draws a capsule-shaped button and fades it in and out. setShowing() records the target state and
 * either jumps to it or animates the opacity effect, which covers capsule and button together. The
 * capsule is painted by this widget, beneath a transparent button that fills it.
 */
#include "hub/views/HubNewMessagesView.h"

#include "storage/Settings.h"
#include "theme/DynamicThemeColor.h"
#include "theme/InterfaceFonts.h"
#include "theme/ThemeService.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QToolButton>
#include <cmath>

namespace quillmar {

namespace {

constexpr int pillMinimumWidth = 160;
constexpr int pillHeight = 42;
constexpr int titlePadding = 40;

} // namespace

HubNewMessagesView::HubNewMessagesView(QWidget* parent)
    : ThemeView(parent)
    , button_(new QToolButton(this))
    , opacity_(new QGraphicsOpacityEffect(this)) {
    setObjectName(QStringLiteral("hubNewMessages"));
    //: Hub
    button_->setText(tr("New messages"));
    button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button_->setAutoRaise(true);
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setFont(interfaceFont(Settings::interfaceFontOption(), 13, QFont::Medium));
    // Without a background of its own the button leaves the painted capsule visible.
    button_->setStyleSheet(
        QStringLiteral("QToolButton { background: transparent; border: none; }"));
    opacity_->setOpacity(0);
    setGraphicsEffect(opacity_);
    hide();
    applyTheme();
}

qreal HubNewMessagesView::opacity() const {
    return opacity_->opacity();
}

// A button hint of 100 gives 100 + 40 = 140 and is raised to 160; a hint of 150 gives 190.
QSize HubNewMessagesView::sizeHint() const {
    const int title = static_cast<int>(std::ceil(button_->sizeHint().width()));
    return {std::max(title + titlePadding, pillMinimumWidth), pillHeight};
}

void HubNewMessagesView::setShowing(bool show, bool animated) {
    if (show == isShowing_)
        return;
    isShowing_ = show;
    // Numbers each change, so the finished handler of an earlier fade can tell that it is out of
    // date.
    const quint64 generation = ++visibilityGeneration_;
    if (animation_)
        animation_->stop();
    // The view must be visible before it can fade in; when fading out it stays visible until the
    // animation ends.
    if (show || !animated)
        setHidden(!show);
    // The desktop's switch for animations stands for "reduce motion".
    const bool animates = animated && QApplication::isEffectEnabled(Qt::UI_General);
    if (!animates) {
        opacity_->setOpacity(show ? 1 : 0);
        // Needed when a fade was asked for but animations are switched off, as the hiding above
        // was skipped then.
        if (!show)
            hide();
        return;
    }
    // No start value is set, so a fade reversed at 0.4 runs on from 0.4 without a jump.
    auto* animation = new QPropertyAnimation(opacity_, "opacity", this);
    animation->setDuration(fadeMilliseconds);
    animation->setEndValue(show ? 1.0 : 0.0);
    connect(animation, &QPropertyAnimation::finished, this, [self = QPointer(this), generation] {
        if (self && self->visibilityGeneration_ == generation && !self->isShowing_)
            self->hide();
    });
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void HubNewMessagesView::applyTheme() {
    ThemeView::applyTheme();
    QPalette palette = button_->palette();
    palette.setColor(QPalette::ButtonText, resolvedColor(DynamicThemeColor::themeText));
    button_->setPalette(palette);
    // paintEvent() reads the theme's colours as it draws, so new colours need a repaint.
    update();
}

void HubNewMessagesView::resizeEvent(QResizeEvent* event) {
    ThemeView::resizeEvent(event);
    button_->setGeometry(rect());
}

void HubNewMessagesView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset keeps the border, 1 wide, inside the widget and on whole pixels. At a
    // height of 42 the bounds are 41 high and the radius is 20.5, which makes the ends half
    // circles.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = bounds.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, radius, radius);
    const ThemeService& theme = ThemeService::shared();
    painter.fillPath(capsule, theme.color(ThemeColorKey::controlColor));
    painter.setPen(QPen(theme.color(ThemeColorKey::controlBorderColor), 1));
    painter.drawPath(capsule);
}

} // namespace quillmar
