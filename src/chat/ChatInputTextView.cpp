/*
 * A frameless, transparent text input that reports its laid-out height and turns both Enter keys
 * into a command.
 */
#include "chat/ChatInputTextView.h"

#include "platform/text/LayoutManager.h"
#include "platform/text/TextStorage.h"

#include <QKeyEvent>

namespace quillmar {

ChatInputTextView::ChatInputTextView(QWidget* parent)
    : TextView(parent) {
    setObjectName(QStringLiteral("chatTextView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundColor(Qt::transparent);
    viewport()->setAutoFillBackground(false);
}

double ChatInputTextView::usedTextHeight() {
    // Layout is forced for the whole text first; otherwise the used rectangle could leave out text
    // not yet laid out.
    if (TextStorage* storage = textStorage(); storage && storage->length() > 0)
        layoutManager()->ensureLayoutForCharacterRange(Range(0, storage->length()));
    return layoutManager()->usedRectForTextContainer(textContainer()).height();
}

void ChatInputTextView::keyPressEvent(QKeyEvent* event) {
    // Stored before the command runs, because its handler reads the modifiers during the call.
    keyModifiers_ = event->modifiers();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        doCommand(QStringLiteral("insertNewline"));
        event->accept();
        return;
    }
    TextView::keyPressEvent(event);
}

} // namespace quillmar
