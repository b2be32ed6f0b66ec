/*
 * Serves the code block last assigned with setCodeblockController(). A click on the button reaches
 * copyAction(), which shows the tick, copies the first token parameter of that block's attachment
 * and schedules the idle look again. The current look is kept as a property on the button itself,
 * which is how applyTheme() decides whether to re-tint. Button and block are held weakly, so
 * either may be destroyed first.
 */
#include "widgets/MDCodeBlockActionController.h"

#include "storage/Global.h"
#include "theme/TemplateImage.h"
#include "theme/ThemeService.h"
#include "widgets/AlphaValue.h"
#include "widgets/LayerView.h"
#include "widgets/MDCodeBlockViewController.h"

#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmar {

namespace {

constexpr QSizeF iconSize(14, 14);
// The system green of a confirmed action.
const QColor copiedTint(52, 199, 89);
const char* const lookProperty = "quillmarCopyLook";

// The tint is baked into the icon's pixmap, so a theme change shows only after the icon is built
// again.
void showLook(QAbstractButton* button, const QString& imageName, const QColor& tint) {
    const TemplateImage image = TemplateImage::named(imageName, iconSize);
    button->setIcon(QIcon(QPixmap::fromImage(image.tinted(tint))));
    button->setIconSize(iconSize.toSize());
    button->setProperty(lookProperty, imageName);
}

} // namespace

MDCodeBlockActionController::MDCodeBlockActionController(QObject* parent)
    : ViewController(parent) {}

QWidget* MDCodeBlockActionController::loadView() {
    auto* container = new LayerView;
    container->resize(ButtonSide, ButtonSide);
    auto* button = new QPushButton(container);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this, button] { copyAction(button); });
    // Until the view is loaded copyButton() is null, so callers ask for view() first.
    setCopyButton(button);
    showIdleLook(button);
    // Transparent until the first hover; the host adds the view.
    setAlphaValue(container, 0.0);
    container->setAttribute(Qt::WA_Hover);
    // view() installs this filter again after loading; Qt keeps a single entry, so each event
    // still arrives once.
    container->installEventFilter(this);
    return container;
}

bool MDCodeBlockActionController::eventFilter(QObject* watched, QEvent* event) {
    // isViewLoaded() comes first because view() would otherwise start a load from inside the
    // filter. Leaving the button ends the hover only if the block finds that the pointer is not
    // over its panel either.
    if (isViewLoaded() && watched == view() && event->type() == QEvent::HoverLeave &&
        codeblockController_)
        codeblockController_->exitUnlessOverCopyButton();
    return ViewController::eventFilter(watched, event);
}

void MDCodeBlockActionController::setCopyButton(QPushButton* button) {
    copyButton_ = button;
}

void MDCodeBlockActionController::setCodeblockController(MDCodeBlockViewController* controller) {
    codeblockController_ = controller;
}

void MDCodeBlockActionController::showIdleLook(QAbstractButton* button) {
    showLook(button, QStringLiteral("copyTemplate"),
             ThemeService::shared().color(ThemeColorKey::textColor));
}

void MDCodeBlockActionController::showCopiedLook(QAbstractButton* button) {
    showLook(button, QStringLiteral("checkTemplate"), copiedTint);
}

QString MDCodeBlockActionController::lookImageName(const QAbstractButton* button) {
    return button->property(lookProperty).toString();
}

void MDCodeBlockActionController::setUpAppearance() {
    auto* container = qobject_cast<LayerView*>(view());
    container->setCornerRadius(8.0);
    container->setBorderWidth(0.5);
    ViewController::setUpAppearance();
}

void MDCodeBlockActionController::applyTheme() {
    ViewController::applyTheme();
    if (!isViewLoaded())
        return;
    const ThemeService& theme = ThemeService::shared();
    auto* container = qobject_cast<LayerView*>(view());
    // The base turned the plain window fill on; left on, it would show behind the rounded corners.
    container->setAutoFillBackground(false);
    container->setBorderColor(theme.color(ThemeColorKey::controlBorderColor));
    container->setLayerBackgroundColor(theme.color(ThemeColorKey::controlColor));
    // The idle tint follows the theme; a tick stays until its reset.
    if (copyButton_ && lookImageName(copyButton_) == QLatin1String("copyTemplate"))
        showIdleLook(copyButton_);
}

void MDCodeBlockActionController::copyAction(QAbstractButton* sender) {
    if (sender)
        showCopiedLook(sender);
    // The block is null once the hover has ended, even while the button is still fading out.
    if (!codeblockController_)
        return;
    const MessageAttachmentPointer& attachment = codeblockController_->attachment;
    Q_ASSERT(attachment && !attachment->token().params().isEmpty());
    Global::copyToPasteboard(attachment->token().params().at(0));
    // The delayed call captures a weak button pointer and not this, so it does not depend on the
    // controller and does nothing once the button is gone.
    Global::runOnMain(copiedLookSeconds, [button = QPointer<QAbstractButton>(sender)] {
        if (button)
            showIdleLook(button);
    });
}

} // namespace quillmar
