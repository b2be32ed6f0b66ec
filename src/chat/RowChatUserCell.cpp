/*
 * Draws a user's message in a rounded bubble and lets its text be edited and sent from inside the
 * row. Until sendAction() writes the text into the message, an edit lives only in the text view,
 * and keepsItsState() detects it by comparing the two. setMessage() replaces the text and so drops
 * such an edit. Measuring, placing and painting share the insets below, which have to change
 * together.
 */
#include "chat/RowChatUserCell.h"

#include "chat/MessageUserTextView.h"
#include "chat/RowChatCellDelegate.h"
#include "platform/core/NotificationCenter.h"
#include "storage/Global.h"
#include "storage/Notifications.h"
#include "theme/ThemeService.h"

#include <QPainter>
#include <QPainterPath>

namespace quillmar {

namespace {

// Bubble and text insets of a user or attachment row.
constexpr int BubbleMargin = 5;
constexpr int BubbleTop = 10;
constexpr int BubbleBottom = 18;
constexpr int UserTextMargin = 15;
constexpr int UserTextTop = 20;
// Twenty pixels above the text and 28 below it. A text 40 high makes a row of 88: the text runs
// from 20 to 60 inside a bubble from 10 to 70, and the action bar starts at 71.
constexpr int UserRowExtraHeight = 48;

} // namespace

RowChatUserCell::RowChatUserCell(QWidget* parent)
    : RowChatUserCell(true, parent) {}

RowChatUserCell::RowChatUserCell(bool editable, QWidget* parent)
    : RowChatCell(parent)
    , textView_(new MessageUserTextView(this)) {
    textView_->setUp();
    textView_->setEditable(editable);
    if (editable)
        textView_->setDelegate(this);
    connect(textView_, &MessageTextView::fittedHeightChanged, this, &RowChatCell::heightChanged);
    applyTheme();
    NotificationCenter::defaultCenter().addObserver(this, notifications::systemThemeUpdated,
                                                    [this](const Notification&) { applyTheme(); });
}

void RowChatUserCell::setMessage(MessagePointer message) {
    RowChatCell::setMessage(message);
    textView_->setText(message ? message->content : QString());
}

MessageTextView* RowChatUserCell::textView() const {
    return textView_;
}

int RowChatUserCell::heightForWidth(int width) const {
    return textView_->fittedHeight(std::max(1, width - 2 * UserTextMargin)) + UserRowExtraHeight;
}

bool RowChatUserCell::keepsItsState() const {
    // Once an edit is sent the two strings match again, and only the focus can still hold the
    // cell.
    return RowChatCell::keepsItsState() || (message() && textView_->string() != message()->content);
}

int RowChatUserCell::estimatedHeight(const MessageModel& message, int width) {
    return MessageTextView::estimatedTextHeight(message.content, width - 2 * UserTextMargin) +
           UserRowExtraHeight;
}

void RowChatUserCell::copyAction(QToolButton* sender) {
    Global::copyToPasteboard(textView_->string());
    showCopiedFeedback(sender);
}

void RowChatUserCell::sendAction() {
    if (!message())
        return;
    // The delegate receives just the message, so the edit has to be stored in it before the
    // resend.
    message()->content = textView_->string();
    if (delegate())
        delegate()->resend(message());
}

// Returning true reports the command as handled, and false leaves it to the text view. The
// modifiers belong to the current key press, since the view records them before it handles the
// key.
bool RowChatUserCell::textViewDoCommand(TextView*, const QString& command) {
    // Ctrl-Return sends as plain Return does; the others insert a line break.
    if (command != u"insertNewline" ||
        textView_->keyModifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    sendAction();
    return true;
}

// Covers the bubble only; the text view recolours its own characters in themeDidChange().
void RowChatUserCell::applyTheme() {
    bubbleColour_ = ThemeService::shared().color(ThemeColorKey::accentColor);
    bubbleColour_.setAlphaF(0.1);
    QWidget::update();
}

void RowChatUserCell::resizeEvent(QResizeEvent* event) {
    RowChatCell::resizeEvent(event);
    textView_->layoutText(QRect(UserTextMargin, UserTextTop,
                                std::max(1, width() - 2 * UserTextMargin),
                                std::max(1, height() - UserRowExtraHeight)));
    actionView()->move(UserTextMargin, height() - BubbleBottom + 1);
}

void RowChatUserCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bubble;
    // Built from the row's size, not the text's, so the bubble fits the text only when the row has
    // the height that heightForWidth() gives.
    bubble.addRoundedRect(QRectF(BubbleMargin, BubbleTop, width() - 2 * BubbleMargin,
                                 height() - BubbleTop - BubbleBottom),
                          5.0, 5.0);
    painter.fillPath(bubble, bubbleColour_);
}

} // namespace quillmar
