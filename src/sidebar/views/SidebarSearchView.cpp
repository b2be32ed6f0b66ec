#include "sidebar/views/SidebarSearchView.h"

#include "theme/AccessibilityDisplayOptions.h"
#include "theme/DynamicThemeColor.h"
#include "theme/ThemeService.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace quillmar {

namespace {

// How far the backdrop spreads what lies behind the capsule, in points: rows
// passing below show as soft shapes, never as text competing with the field.
constexpr int backdropBlurRadius = 12;

QImage blurred(const QImage& image, qreal radius) {
    QGraphicsScene scene;
    auto* item = new QGraphicsPixmapItem(QPixmap::fromImage(image));
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(radius);
    blur->setBlurHints(QGraphicsBlurEffect::PerformanceHint);
    item->setGraphicsEffect(blur);
    scene.addItem(item);
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    scene.render(&painter, QRectF(result.rect()), QRectF(image.rect()));
    return result;
}

} // namespace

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
    // The edge follows the desktop's contrast preference.
    connect(&AccessibilityDisplayOptions::shared(), &AccessibilityDisplayOptions::changed, this,
            &SidebarSearchView::applyTheme);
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

// The capsule, with a full radius of half the height: what lies behind it in
// the window, blurred, as its backdrop; over that the search background at
// alpha 0.4 (opaque only under a reduce-transparency preference, which Linux
// desktops do not publish); and, while the desktop asks for higher contrast,
// a 1-point edge in the control border colour.
void SidebarSearchView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = height() * 0.5;
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), radius, radius);
    painter.setClipPath(capsule);
    painter.drawImage(QPoint(0, 0), backdrop());
    QColor background = ThemeService::shared().color(ThemeColorKey::searchBackground);
    background.setAlphaF(0.4f);
    painter.fillRect(rect(), background);
    if (AccessibilityDisplayOptions::shared().increaseContrast()) {
        painter.setClipping(false);
        const QRectF edge = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(ThemeService::shared().color(ThemeColorKey::controlBorderColor), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(edge, edge.height() * 0.5, edge.height() * 0.5);
    }
}

// The window behind the capsule as its parent shows it: the parent's
// background and the siblings stacked below the capsule, drawn a blur radius
// wider on every side so that the blur spreads in from the surroundings, then
// blurred and cut to the capsule's rectangle.
QImage SidebarSearchView::backdrop() const {
    QWidget* parent = parentWidget();
    if (!parent || size().isEmpty()) {
        return {};
    }
    const QRect area = geometry().adjusted(-backdropBlurRadius, -backdropBlurRadius,
                                           backdropBlurRadius, backdropBlurRadius);
    const qreal scale = devicePixelRatioF();
    QImage behind(area.size() * scale, QImage::Format_ARGB32_Premultiplied);
    behind.setDevicePixelRatio(scale);
    behind.fill(parent->palette().color(parent->backgroundRole()));
    {
        QPainter painter(&behind);
        // Children are listed bottom first; the capsule's own place ends them.
        for (QObject* child : parent->children()) {
            if (child == this) {
                break;
            }
            auto* sibling = qobject_cast<QWidget*>(child);
            if (!sibling || sibling->isWindow() || !sibling->isVisible()) {
                continue;
            }
            const QRect overlap = sibling->geometry() & area;
            if (!overlap.isEmpty()) {
                sibling->render(&painter, overlap.topLeft() - area.topLeft(),
                                QRegion(overlap.translated(-sibling->pos())));
            }
        }
    }
    behind.setDevicePixelRatio(1);
    const QImage spread = blurred(behind, backdropBlurRadius * scale);
    QImage cut =
        spread.copy(QRect(QPoint(backdropBlurRadius, backdropBlurRadius) * scale, size() * scale));
    cut.setDevicePixelRatio(scale);
    return cut;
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
