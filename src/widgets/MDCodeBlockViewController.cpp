#include "widgets/MDCodeBlockViewController.h"

#include "theme/ThemeService.h"
#include "widgets/AlphaValue.h"
#include "widgets/LayerView.h"
#include "widgets/MDCodeBlockActionController.h"

#include <QEvent>
#include <QPushButton>
#include <QTimer>

namespace quillmar {

MDCodeBlockViewController::MDCodeBlockViewController(QObject* parent)
    : ViewController(parent) {}

QWidget* MDCodeBlockViewController::loadView() {
    return new LayerView;
}

void MDCodeBlockViewController::setUpAppearance() {
    auto* panel = qobject_cast<LayerView*>(view());
    panel->setBorderWidth(0.5);
    panel->setCornerRadius(15.0);
    // Entry and exit over the whole panel, whatever its size later.
    panel->setAttribute(Qt::WA_Hover);
    panel->installEventFilter(this);
    ViewController::setUpAppearance();
}

void MDCodeBlockViewController::applyTheme() {
    ViewController::applyTheme();
    if (!isViewLoaded())
        return;
    const ThemeService& theme = ThemeService::shared();
    auto* panel = qobject_cast<LayerView*>(view());
    panel->setAutoFillBackground(false);
    panel->setBorderColor(theme.color(ThemeColorKey::controlBorderColor));
    panel->setLayerBackgroundColor(theme.color(ThemeColorKey::codeBlockBackground));
}

void MDCodeBlockViewController::positionCopyAction() {
    MDCodeBlockActionController* action = codeblockActionCtroller.data();
    if (!action || action->codeblockController() != this)
        return;
    const QRect frame = view()->geometry();
    QWidget* button = action->view();
    // Our coordinates grow downwards in every host. In the note editor the
    // button sits 6 below the block's top edge; in other hosts its far edge
    // is 30 from the top edge (its origin, in those hosts' upward coordinates).
    const int x = frame.x() + frame.width() - (action->isNoteView ? 39 : 35);
    const int y = action->isNoteView ? frame.y() + 6 : frame.y() + 30 - button->height();
    button->move(x, y);
}

void MDCodeBlockViewController::mouseEntered() {
    MDCodeBlockActionController* action = codeblockActionCtroller.data();
    if (!action)
        return;
    QWidget* actionView = action->view();
    if (QPushButton* button = action->copyButton())
        MDCodeBlockActionController::showIdleLook(button);
    action->setCodeblockController(this);
    positionCopyAction();
    actionView->show();
    actionView->raise();
    setAlphaValue(actionView, 1.0, FadeSeconds);
}

void MDCodeBlockViewController::mouseExited() {
    MDCodeBlockActionController* action = codeblockActionCtroller.data();
    if (!action)
        return;
    action->setCodeblockController(nullptr);
    setAlphaValue(action->view(), 0.0, FadeSeconds);
}

void MDCodeBlockViewController::exitUnlessOverCopyButton() {
    // The shared button lies over the panel as a sibling, so moving onto it
    // leaves the panel; the button's own enter arrives right after the leave.
    QTimer::singleShot(0, this, [this] {
        MDCodeBlockActionController* action = codeblockActionCtroller.data();
        if (!action || action->codeblockController() != this)
            return;
        if (!action->view()->underMouse() && !view()->underMouse() && !pointerInside)
            mouseExited();
    });
}

bool MDCodeBlockViewController::eventFilter(QObject* watched, QEvent* event) {
    if (isViewLoaded() && watched == view()) {
        if (event->type() == QEvent::HoverEnter)
            mouseEntered();
        else if (event->type() == QEvent::HoverLeave)
            exitUnlessOverCopyButton();
    }
    return ViewController::eventFilter(watched, event);
}

} // namespace quillmar
