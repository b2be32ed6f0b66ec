#pragma once

#include "chat/RowChatCell.h"

namespace quillmar {

class MDCodeBlockActionController;
class MessageSystemTextView;

// Everything on the assistant's side: answers, status and error rows. No
// bubble; the text view renders the answer, and the row's one code-block copy
// button floats over the text for whichever code block the pointer is on.
class RowChatSystemCell : public RowChatCell {
    Q_OBJECT

public:
    explicit RowChatSystemCell(QWidget* parent = nullptr);
    ~RowChatSystemCell() override;

    // A different message drops the rendered widgets first; every assignment
    // shows the message's text, error and loading state.
    void setMessage(MessagePointer message) override;
    MessageTextView* textView() const override;
    MessageSystemTextView* systemTextView() const { return textView_; }
    MDCodeBlockActionController* codeblockActionController() const {
        return codeblockActionController_;
    }
    int heightForWidth(int width) const override;
    void setExposedRect(const QRect& rect) override;
    // A height for the row of message at width, without a cell.
    static int estimatedHeight(const MessageModel& message, int width);
    // What the row of message shows: its status while it has one, else its
    // words, or, for a reply that ended without any, that it was stopped.
    static QString shownText(const MessageModel& message);

    // Copies the message's markdown source.
    void copyAction(QToolButton* sender) override;
    // Generates this answer again from the messages before it.
    void sendAction() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    MessageSystemTextView* textView_;
    MDCodeBlockActionController* codeblockActionController_;
};

} // namespace quillmar
