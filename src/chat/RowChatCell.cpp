/*
 * Gives a message row a bar of action buttons that fades in under the pointer. Copy and send go to
 * virtual methods that the concrete rows fill in, while deletion goes straight to the delegate.
 * Rows hold no references to each other: the one being entered posts a notification, and the
 * others fade out their bars when they hear it. Each row therefore listens from construction until
 * destruction, except while it is posting.
 */
#include "chat/RowChatCell.h"

#include "chat/RowChatCellDelegate.h"
#include "platform/core/NotificationCenter.h"
#include "storage/Global.h"
#include "storage/Notifications.h"
#include "widgets/AlphaValue.h"
#include "widgets/MDCodeBlockActionController.h"
#include "widgets/MDCodeBlockViewController.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

namespace quillmar {

namespace {

QToolButton* makeActionButton(QWidget* parent, const QString& iconName, const QString& name,
                              const QString& tooltip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    // A click on the button does not move the keyboard focus to it, so text being edited in the
    // row can keep the focus.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(14, 14));
    const QIcon icon = QIcon::fromTheme(iconName);
    // An icon theme that lacks this name gives a null icon, and the text keeps the button
    // recognisable.
    if (icon.isNull())
        button->setText(tooltip);
    else
        button->setIcon(icon);
    return button;
}

} // namespace

RowChatCell::RowChatCell(QWidget* parent)
    : QWidget(parent)
    , actionView_(new QWidget(this)) {
    actionView_->setObjectName(QStringLiteral("actionView"));
    auto* layout = new QHBoxLayout(actionView_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    //: Chat row action button
    copyButton_ = makeActionButton(actionView_, QStringLiteral("edit-copy"),
                                   QStringLiteral("copyButton"), tr("Copy"));
    MDCodeBlockActionController::showIdleLook(copyButton_);
    //: Chat row action button
    sendButton_ = makeActionButton(actionView_, QStringLiteral("view-refresh"),
                                   QStringLiteral("sendButton"), tr("Send Again"));
    //: Chat row action button
    deleteButton_ = makeActionButton(actionView_, QStringLiteral("edit-delete"),
                                     QStringLiteral("deleteButton"), tr("Delete"));
    layout->addWidget(copyButton_);
    layout->addWidget(sendButton_);
    layout->addWidget(deleteButton_);
    actionView_->adjustSize();
    setAlphaValue(actionView_, 0.0);
    // The button is passed along so that the copied look appears on the one that was pressed.
    connect(copyButton_, &QToolButton::clicked, this, [this] { copyAction(copyButton_); });
    connect(sendButton_, &QToolButton::clicked, this, [this] { sendAction(); });
    connect(deleteButton_, &QToolButton::clicked, this, [this] { deleteAction(); });
    NotificationCenter::defaultCenter().addObserver(
        this, notifications::mouseMoveFocusUpdated,
        [this](const Notification&) { updateActionView(); });
}

RowChatCell::~RowChatCell() {
    // The observers capture this, so none may outlive the cell. RowChatUserCell registers for
    // theme updates under the same object and has no destructor of its own, so it relies on this
    // call too.
    NotificationCenter::defaultCenter().removeObserver(this);
}

bool RowChatCell::keepsItsState() const {
    const QWidget* focused = QApplication::focusWidget();
    // With the focus inside the row the user may be typing there, and dropping the cell would lose
    // the focus and the cursor.
    return focused && isAncestorOf(focused);
}

void RowChatCell::deleteAction() {
    // A new cell has neither a message nor a delegate; a click before both are set does nothing.
    if (delegate_ && message_)
        delegate_->deleteMessage(message_);
}

void RowChatCell::mouseEntered() {
    // Every other row hides its bar; ours shows.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The row stops listening while it posts, or its own notification would fade out the bar it is
    // about to show. It has to register again afterwards to hear the next row.
    center.removeObserver(this, notifications::mouseMoveFocusUpdated);
    center.post(notifications::mouseMoveFocusUpdated);
    center.addObserver(this, notifications::mouseMoveFocusUpdated,
                       [this](const Notification&) { updateActionView(); });
    // The concrete rows create their text view after the bar, and Qt stacks later children on top,
    // so the bar has to be lifted above it.
    actionView_->raise();
    setAlphaValue(actionView_, 1.0, ActionFadeSeconds);
}

void RowChatCell::mouseExited() {
    setAlphaValue(actionView_, 0.0, ActionFadeSeconds);
}

void RowChatCell::updateActionView() {
    setAlphaValue(actionView_, 0.0, ActionFadeSeconds);
}

void RowChatCell::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    mouseEntered();
}

void RowChatCell::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    mouseExited();
}

void RowChatCell::showCopiedFeedback(QToolButton* button) {
    if (!button)
        return;
    MDCodeBlockActionController::showCopiedLook(button);
    // The row can be deleted during the wait, so the callback holds a QPointer, which becomes null
    // together with the button.
    Global::runOnMain(CopiedLookSeconds, [button = QPointer<QToolButton>(button)] {
        if (button)
            MDCodeBlockActionController::showIdleLook(button);
    });
}

} // namespace quillmar
