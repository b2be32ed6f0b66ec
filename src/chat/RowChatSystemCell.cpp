/*
 * Shows an assistant message as rendered text and derives the row's height from that text plus
 * fixed space around it. setMessage() hands the text, error and loading state to the text view,
 * and setExposedRect() tells it which part is on or near the screen, which is nothing at first.
 * shownText() picks the words for both the real row and the estimate, so the two heights are based
 * on the same string.
 */
#include "chat/RowChatSystemCell.h"

#include "chat/MessageSystemTextView.h"
#include "chat/RowChatCellDelegate.h"
#include "storage/Global.h"
#include "widgets/AlphaValue.h"
#include "widgets/MDCodeBlockActionController.h"
#include "widgets/MDCodeBlockViewController.h"

namespace quillmar {

namespace {

// Text insets of an assistant row.
constexpr int SystemTextMargin = 10;
constexpr int SystemTextTop = 10;
// Ten pixels above the text and 25 below it for the action bar. A text 100 high makes a row of
// 135, with the text ending at 110 and the bar starting at 111.
constexpr int SystemRowExtraHeight = 35;

} // namespace

RowChatSystemCell::RowChatSystemCell(QWidget* parent)
    : RowChatCell(parent)
    , textView_(new MessageSystemTextView(this))
    , codeblockActionController_(new MDCodeBlockActionController(this)) {
    textView_->setUp();
    QWidget* copyAction = codeblockActionController_->view();
    copyAction->setParent(this);
    copyAction->hide();
    setAlphaValue(copyAction, 0.0);
    textView_->codeblockActionController = codeblockActionController_;
    // Nothing is on screen until the table places the row.
    textView_->setExposedRect(QRect());
    connect(textView_, &MessageTextView::fittedHeightChanged, this, &RowChatCell::heightChanged);
}

RowChatSystemCell::~RowChatSystemCell() {
    // The widgets live in this cell; remove them while the text view is whole.
    textView_->removeRenderedAttachments();
}

void RowChatSystemCell::setMessage(MessagePointer message) {
    // The comparison must come before the base class stores the new pointer. Assigning the same
    // message again, for instance after its text grew, keeps the widgets and the selection.
    if (message != this->message()) {
        textView_->removeRenderedAttachments();
        textView_->setSelectedRange(Range(0, 0));
    }
    RowChatCell::setMessage(message);
    const MessageModel* shown = this->message().get();
    // No message counts as empty text, without an error and not loading; an unset error counts as
    // none.
    textView_->update(shown ? shownText(*shown) : QString(), shown && shown->error.value_or(false),
                      !shown || !shown->loading);
}

MessageTextView* RowChatSystemCell::textView() const {
    return textView_;
}

int RowChatSystemCell::heightForWidth(int width) const {
    // Although the method is const, this resizes the text view to the asked width, where it stays
    // until it is placed or measured again.
    return textView_->fittedHeight(std::max(1, width - 2 * SystemTextMargin)) +
           SystemRowExtraHeight;
}

void RowChatSystemCell::setExposedRect(const QRect& rect) {
    // Moves the rectangle into the text view's coordinates and clips it there. With a text of 600
    // by 100 at (10, 10), a row area of 620 by 200 from (0, 0) becomes the whole text, 600 by 100.
    textView_->setExposedRect(rect.translated(-textView_->pos()).intersected(textView_->rect()));
}

int RowChatSystemCell::estimatedHeight(const MessageModel& message, int width) {
    return MessageTextView::estimatedTextHeight(shownText(message), width - 2 * SystemTextMargin) +
           SystemRowExtraHeight;
}

QString RowChatSystemCell::shownText(const MessageModel& message) {
    if (message.status) {
        return message.status->text();
    }
    // An empty message that is still loading or has failed does not get this notice and stays
    // empty.
    if (message.content.isEmpty() && !message.loading && !message.error.value_or(false)) {
        //: Chat: in place of an assistant's answer that was stopped before its first word
        return tr("Stopped before any answer came.");
    }
    return message.content;
}

void RowChatSystemCell::copyAction(QToolButton* sender) {
    if (!message())
        return;
    // Takes the content rather than shownText(), so a status or the notice of a stopped answer is
    // not copied.
    Global::copyToPasteboard(message()->content);
    showCopiedFeedback(sender);
}

void RowChatSystemCell::sendAction() {
    if (delegate() && message())
        delegate()->resend(message());
}

void RowChatSystemCell::resizeEvent(QResizeEvent* event) {
    RowChatCell::resizeEvent(event);
    textView_->layoutText(QRect(SystemTextMargin, SystemTextTop,
                                std::max(1, width() - 2 * SystemTextMargin),
                                std::max(1, height() - SystemRowExtraHeight)));
    actionView()->move(SystemTextMargin, height() - 24);
}

} // namespace quillmar
