/*
 * Fades the bottom of a scroll area into the sidebar background and makes room there for controls
 * floating above it. Viewport resizes and layout requests reach eventFilter(), where
 * updateFadeMask() computes a new mask and has the overlay repaint from it. Changes of the scroll
 * bar's range go to extendScrollRange(), and mouse button events in the bottom strip are kept from
 * the viewport.
 */
#include "sidebar/views/SidebarSearchScrollView.h"

#include "theme/ThemeService.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace quillmar {

// Paints the sidebar's background over the content, opaque along the bottom
// strip and fading out above it, so the content seems to fade away.
class SidebarSearchScrollView::FadeOverlay : public QWidget {
public:
    FadeOverlay(QWidget* parent, const SidebarSearchScrollView& owner)
        : QWidget(parent)
        , owner_(owner) {
        // The overlay covers the whole viewport, so mouse events have to pass through it to the
        // content.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto mask = owner_.currentMask();
        if (!mask) {
            return;
        }
        const double bottom = height();
        QColor opaque = ThemeService::shared().color(ThemeColorKey::sidebarBackground);
        opaque.setAlpha(255);
        QColor clear = opaque;
        clear.setAlpha(0);
        // With a height of 300, a fade of 100 and a clear strip of 40, the gradient runs from y
        // 200 to 260 and the solid strip from 260 to 300. Both colours differ only in alpha.
        QLinearGradient gradient(0, bottom - mask->fadeHeight, 0, bottom - mask->clearHeight);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, opaque);
        QPainter painter(this);
        painter.fillRect(
            QRectF(0, bottom - mask->fadeHeight, width(), mask->fadeHeight - mask->clearHeight),
            gradient);
        painter.fillRect(QRectF(0, bottom - mask->clearHeight, width(), mask->clearHeight), opaque);
    }

private:
    const SidebarSearchScrollView& owner_;
};

// Both heights are measured up from the bottom edge, and the clear strip never exceeds the fade.
// No height or no fade gives no mask, and the overlay then paints nothing.
std::optional<SidebarSearchScrollView::FadeMask>
SidebarSearchScrollView::fadeMask(double contentHeight, double fade, double clear) {
    if (contentHeight <= 0 || fade <= 0) {
        return std::nullopt;
    }
    FadeMask mask;
    mask.fadeHeight = std::min(fade, contentHeight);
    if (clear < 0) {
        mask.clearHeight = 0;
    } else if (contentHeight < fade) {
        // A view shorter than the fade shrinks the clear strip in proportion: with a fade of 100,
        // a clear strip of 40 and a height of 50, it becomes 40 × 50 / 100 = 20.
        mask.clearHeight = std::min(clear * contentHeight / fade, mask.fadeHeight);
    } else {
        mask.clearHeight = std::min(clear, mask.fadeHeight);
    }
    return mask;
}

SidebarSearchScrollView::SidebarSearchScrollView(QAbstractScrollArea* scrollArea)
    : QObject(scrollArea)
    , scrollArea_(scrollArea)
    , viewport_(scrollArea->viewport())
    , overlay_(new FadeOverlay(scrollArea->viewport(), *this)) {
    scrollArea->viewport()->installEventFilter(this);
    // A spacer under the vertical scroll bar keeps it clear of the floating
    // search field.
    auto* spacer = new QWidget;
    spacer->setFixedHeight(scrollerBottomInset);
    spacer->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The spacer is created without a parent; the scroll area takes ownership of it here.
    scrollArea->addScrollBarWidget(spacer, Qt::AlignBottom);
    connect(scrollArea->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int maximum) { extendScrollRange(maximum); });
    updateFadeMask();
}

// Content taller than the view scrolls on by the height of the floating
// controls, so that its last rows can be brought out from under them.
void SidebarSearchScrollView::extendScrollRange(int maximum) {
    // Content that fits has a maximum of 0 and stays unscrollable. The flag is needed because
    // setMaximum() emits rangeChanged again at once, and each round would otherwise add the inset
    // once more.
    if (isExtendingRange_ || maximum <= 0) {
        return;
    }
    isExtendingRange_ = true;
    scrollArea_->verticalScrollBar()->setMaximum(maximum + scrollerBottomInset);
    isExtendingRange_ = false;
}

void SidebarSearchScrollView::updateFadeMask() {
    if (!scrollArea_) {
        return;
    }
    QWidget* viewport = scrollArea_->viewport();
    mask_ = fadeMask(viewport->height());
    overlay_->setGeometry(viewport->rect());
    // Keeps the overlay above any sibling widgets in the viewport.
    overlay_->raise();
    overlay_->update();
}

bool SidebarSearchScrollView::passesClickThrough(const QPoint& point) const {
    // Counts from the bottom edge, and the comparison is strict: a point exactly bottomClearHeight
    // above the edge still belongs to the content.
    return scrollArea_ && scrollArea_->viewport()->height() - point.y() < bottomClearHeight;
}

bool SidebarSearchScrollView::eventFilter(QObject* watched, QEvent* event) {
    if (!viewport_ || watched != viewport_.data()) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        updateFadeMask();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (passesClickThrough(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            // Returning true keeps the event from the viewport, and leaving it ignored lets Qt
            // offer it to the parent widget.
            event->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillmar
