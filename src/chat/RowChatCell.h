#pragma once

#include "assistant/MessageModel.h"

#include <QPointer>
#include <QWidget>

class QToolButton;

namespace quillmar {

class MessageTextView;
class RowChatCellDelegate;

// The base of the chat's message rows: the message, the delegate, and the
// hover action bar with its copy, send and delete buttons. Only the row under
// the pointer shows its bar: a row that shows it tells every other row to
// hide theirs ("MouseMoveFocusUpdated"). Main thread only.
class RowChatCell : public QWidget {
    Q_OBJECT

public:
    // The bar's fade, in seconds.
    static constexpr double ActionFadeSeconds = 0.23;
    // How long a copy button shows that it copied.
    static constexpr double CopiedLookSeconds = 2.0;

    explicit RowChatCell(QWidget* parent = nullptr);
    ~RowChatCell() override;

    const MessagePointer& message() const { return message_; }
    virtual void setMessage(MessagePointer message) { message_ = std::move(message); }
    RowChatCellDelegate* delegate() const { return delegate_; }
    void setDelegate(RowChatCellDelegate* delegate) { delegate_ = delegate; }

    // The row's text view.
    virtual MessageTextView* textView() const = 0;
    // The row's height at width, for the text it shows.
    virtual int heightForWidth(int width) const override = 0;
    // Whether the cell holds something of the person's that its message
    // does not (the focus, say): the table keeps such a cell while its row
    // is far from the view.
    virtual bool keepsItsState() const;
    // The part of the row on screen or near it, in the row's coordinates:
    // its text's widgets are made there only.
    virtual void setExposedRect(const QRect& rect) { Q_UNUSED(rect); }

    QWidget* actionView() const { return actionView_; }
    QToolButton* copyButton() const { return copyButton_; }
    QToolButton* sendButton() const { return sendButton_; }
    QToolButton* deleteButton() const { return deleteButton_; }

    virtual void copyAction(QToolButton* sender) = 0;
    virtual void sendAction() = 0;
    void deleteAction();

    void mouseEntered();
    void mouseExited();
    // Another row showed its bar: hide ours.
    void updateActionView();

signals:
    // The row's height for its width changed (its text grew).
    void heightChanged();

protected:
    // Shows the copied look on a copy button and the idle look after a while.
    static void showCopiedFeedback(QToolButton* button);
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MessagePointer message_;
    RowChatCellDelegate* delegate_ = nullptr;
    QWidget* actionView_;
    QToolButton* copyButton_;
    QToolButton* sendButton_;
    QToolButton* deleteButton_;
};

} // namespace quillmar
