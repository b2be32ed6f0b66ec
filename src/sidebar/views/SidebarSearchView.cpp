#include "sidebar/views/SidebarSearchView.h"

#include "theme/DynamicThemeColor.h"
#include "theme/ThemeService.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace quillmar {

SidebarSearchView::SidebarSearchView(QWidget* parent)
    : ThemeView(parent)
    , content_(new QWidget(this)) {
    content_->installEventFilter(this);
    // A soft shadow under the floating capsule: black at 0.14, radius 10, 3 points down.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, qRound(0.14 * 255)));
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 3);
    setGraphicsEffect(shadow);
}

void SidebarSearchView::setAccessoryView(QWidget* accessory) {
    if (accessoryView_ == accessory)
        return;
    if (accessoryView_)
        accessoryView_->setParent(nullptr);
    accessoryView_ = accessory;
    if (accessory) {
        accessory->setParent(content_);
        accessory->show();
    }
    layOut();
}

void SidebarSearchView::applyTheme() {
    ThemeView::applyTheme();
    const QColor secondary = resolvedColor(DynamicThemeColor::themeSecondaryText);
    for (QLineEdit* field : content_->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
        setThemeColor(field, DynamicThemeColor::themeText);
        field->setFrame(false);
        QPalette palette = field->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::PlaceholderText, secondary);
        field->setPalette(palette);
    }
    update();
}

// The capsule: the search background at alpha 0.4 behind the content, with a
// full radius of half the height.
void SidebarSearchView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = ThemeService::shared().color(ThemeColorKey::searchBackground);
    background.setAlphaF(0.4f);
    const double radius = height() * 0.5;
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

void SidebarSearchView::changeEvent(QEvent* event) {
    ThemeView::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        layOut();
}

void SidebarSearchView::resizeEvent(QResizeEvent* event) {
    ThemeView::resizeEvent(event);
    layOut();
}

bool SidebarSearchView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::ChildAdded)
        QMetaObject::invokeMethod(
            this, [this] { layOut(); }, Qt::QueuedConnection);
    return ThemeView::eventFilter(watched, event);
}

void SidebarSearchView::layOut() {
    const int W = width();
    const int H = height();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    content_->setGeometry(rect());

    int reserved = 0;
    if (accessoryView_ && !accessoryView_->isHidden()) {
        const QSize size = accessoryView_->sizeHint();
        const int x = rtl ? 8 : W - 8 - size.width();
        accessoryView_->setGeometry(x, qRound((H - size.height()) / 2.0), size.width(),
                                    size.height());
        reserved = size.width() + 6;
    }
    for (QWidget* child : content_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == accessoryView_)
            continue;
        if (qobject_cast<QLineEdit*>(child)) {
            const int height = std::clamp(child->sizeHint().height(), 0, H);
            const int x = rtl ? reserved + 12 : 34;
            child->setGeometry(x, qRound((H - height) / 2.0), std::max(W - 46 - reserved, 0),
                               height);
        } else if (qobject_cast<QLabel*>(child)) {
            const int x = rtl ? std::max(W - 27, 0) : 12;
            child->setGeometry(x, qRound((H - 16) / 2.0), 16, 16);
        } else if (qobject_cast<QAbstractButton*>(child)) {
            child->setGeometry(content_->rect());
        }
    }
}

} // namespace quillmar
