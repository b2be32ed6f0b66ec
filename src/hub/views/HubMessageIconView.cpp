/*
 * Shows a picture that arrives later through a callback. configure() clears the old state and asks
 * the service for the new icon, and the answer ends in showPicture(). paintEvent() works from
 * image_ and showsPlaceholder_ alone, and draws nothing while neither has anything to show.
 */
#include "hub/views/HubMessageIconView.h"

#include "hub/HubService.h"
#include "theme/DynamicThemeColor.h"
#include "theme/TemplateImage.h"

#include <QPainter>

namespace quillmar {

namespace {

// Drawn at the icon's size, in the secondary text colour.
const TemplateImage& placeholder() {
    static const TemplateImage image =
        TemplateImage::fromSvg(QStringLiteral(":/icons/hub/multipleDocuments.svg"), {32, 32});
    return image;
}

} // namespace

HubMessageIconView::HubMessageIconView(QWidget* parent)
    : QWidget(parent)
    , representationID_(QUuid::createUuid()) {
    //: Hub
    setAccessibleName(tr("Message icon"));
}

HubMessageIconView::~HubMessageIconView() {
    cancelRequest();
}

void HubMessageIconView::cancelRequest() {
    if (service_ && requestID_)
        service_->cancelIcon(*requestID_);
    requestID_.reset();
}

void HubMessageIconView::configure(const QString& icon, HubService* service) {
    // Renewed before the cancel, so a callback for the old icon no longer matches from here on.
    representationID_ = QUuid::createUuid();
    // Must come before service_ is replaced, because the request id belongs to the old service.
    cancelRequest();
    service_ = service;
    image_ = {};
    showsPlaceholder_ = icon.isEmpty();
    update();
    if (icon.isEmpty() || !service)
        return;
    const QUuid representation = representationID_;
    requestID_ =
        service->loadIcon(icon, [self = QPointer(this), representation](const QImage& picture) {
            // The view may be gone or configured again by now; either way the picture is dropped.
            if (self && self->representationID_ == representation) {
                self->requestID_.reset();
                self->showPicture(picture);
            }
        });
}

void HubMessageIconView::showPicture(const QImage& picture) {
    image_ = picture;
    showsPlaceholder_ = picture.isNull();
    update();
}

void HubMessageIconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    if (showsPlaceholder_) {
        const QSizeF size = placeholder().size().scaled(bounds.size(), Qt::KeepAspectRatio);
        placeholder().draw(painter, bounds, size,
                           resolvedColor(DynamicThemeColor::themeSecondaryText));
        return;
    }
    if (image_.isNull())
        return;
    // A 100 by 50 picture in a 36 by 36 view becomes 36 by 18, leaving 9 free above and below.
    const QSizeF size = QSizeF(image_.size()).scaled(bounds.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    target.moveCenter(bounds.center());
    painter.drawImage(target, image_);
}

} // namespace quillmar
