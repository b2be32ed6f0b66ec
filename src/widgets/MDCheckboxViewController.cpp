#include "widgets/MDCheckboxViewController.h"

#include "theme/ThemeService.h"
#include "widgets/LayerView.h"

#include <QVBoxLayout>

namespace quillmar {

namespace {
// The tick is drawn at this size whatever the box's size (the host sizes the
// box by the body font).
constexpr QSizeF tickSize(12, 12);
} // namespace

MDCheckboxViewController::MDCheckboxViewController(QObject* parent)
    : ViewController(parent) {}

QWidget* MDCheckboxViewController::loadView() {
    auto* box = new LayerView;
    // Clicks belong to the host, which toggles the item on mouse-up.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* imageView = new TemplateImageView(box);
    imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(imageView);
    setCheckboxImageView(imageView);
    return box;
}

void MDCheckboxViewController::setCheckboxImageView(TemplateImageView* imageView) {
    checkboxImageView_ = imageView;
}

bool MDCheckboxViewController::isChecked(const MessageAttachment& attachment) {
    const MDTokenParams& params = attachment.token().params();
    return !params.isEmpty() && params.view(0).contains(QLatin1Char('x'), Qt::CaseInsensitive);
}

void MDCheckboxViewController::updateAttachment(MessageAttachmentPointer attachment) {
    Q_ASSERT(attachment && checkboxImageView_);
    const bool checked = isChecked(*attachment);
    const bool changed = !attachment_ || isChecked(*attachment_) != checked;
    attachment_ = std::move(attachment);
    if (!changed)
        return;
    checkboxImageView_->setImage(
        checked ? TemplateImage::named(QStringLiteral("checkboxSmallTemplate"), tickSize)
                : TemplateImage());
}

void MDCheckboxViewController::setUpAppearance() {
    auto* box = qobject_cast<LayerView*>(view());
    box->setBorderWidth(0.5);
    box->setCornerRadius(3.0);
    ViewController::setUpAppearance();
}

void MDCheckboxViewController::applyTheme() {
    ViewController::applyTheme();
    if (!isViewLoaded())
        return;
    const ThemeService& theme = ThemeService::shared();
    auto* box = qobject_cast<LayerView*>(view());
    // The layer paints the box; the view's own window fill would hide its corners.
    box->setAutoFillBackground(false);
    box->setLayerBackgroundColor(theme.color(ThemeColorKey::checkboxBackground));
    box->setBorderColor(theme.color(ThemeColorKey::checkboxBorderColor));
    Q_ASSERT(checkboxImageView_);
    checkboxImageView_->setContentTintColor(theme.color(ThemeColorKey::textColor));
}

} // namespace quillmar
