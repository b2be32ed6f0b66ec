#pragma once

#include "chat/RowChatCell.h"
#include "platform/text/TextViewDelegate.h"

namespace quillmar {

class MessageUserTextView;

// A message the user typed, in a tinted bubble. Its text can be edited;
// Return (Ctrl-Return too) sends the edited text again, Shift-, Alt- or
// Ctrl-less modifiers insert a line break.
class RowChatUserCell : public RowChatCell, public TextViewDelegate {
    Q_OBJECT

public:
    explicit RowChatUserCell(QWidget* parent = nullptr);

    void setMessage(MessagePointer message) override;
    MessageTextView* textView() const override;
    MessageUserTextView* userTextView() const { return textView_; }
    int heightForWidth(int width) const override;
    // Also while the text holds edits not sent yet.
    bool keepsItsState() const override;
    // A height for the row of message at width, without a cell.
    static int estimatedHeight(const MessageModel& message, int width);

    // Copies the shown text, unsent edits included.
    void copyAction(QToolButton* sender) override;
    // Stores the edited text in the message and sends again from it.
    void sendAction() override;
    bool textViewDoCommand(TextView* view, const QString& command) override;

    // The bubble's colour: the accent colour, faint.
    void applyTheme();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // Attachment rows show the path read-only.
    RowChatUserCell(bool editable, QWidget* parent);

private:
    MessageUserTextView* textView_;
    QColor bubbleColour_;
};

} // namespace quillmar
