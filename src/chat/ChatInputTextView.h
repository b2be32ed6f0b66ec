#pragma once

#include "platform/text/TextView.h"

namespace quillmar {

// The chat's input. Return and Enter always run the "insertNewline" command
// (which the chat's delegate may take to send), whatever modifier is held;
// the delegate reads the modifiers of that key press from keyModifiers().
class ChatInputTextView : public TextView {
    Q_OBJECT

public:
    explicit ChatInputTextView(QWidget* parent = nullptr);

    Qt::KeyboardModifiers keyModifiers() const { return keyModifiers_; }
    // The height of the text as laid out now.
    double usedTextHeight();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Qt::KeyboardModifiers keyModifiers_;
};

} // namespace quillmar
